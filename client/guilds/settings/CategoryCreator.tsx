import { Plus } from 'lucide-react';

export interface CategoryCreatorProps {
  readonly isCreating: boolean;
  readonly setIsCreating: (isCreating: boolean) => void;
  readonly newName: string;
  readonly setNewName: (name: string) => void;
  readonly onCreate: () => void;
}

/** The board's last column: a button that opens the form for a new category's name. */
export function CategoryCreator({ isCreating, setIsCreating, newName, setNewName, onCreate }: CategoryCreatorProps) {
  if (!isCreating) {
    return (
      <button
        type="button"
        aria-label="Create Category"
        onClick={() => {
          setIsCreating(true);
        }}
        className="group flex h-12 w-72 shrink-0 items-center justify-center rounded-md border border-dashed border-settings-line bg-rail transition-colors hover:bg-settings-line"
      >
        <Plus size={24} className="text-gray-500 transition group-hover:scale-110 group-hover:text-white" />
      </button>
    );
  }

  return (
    <div className="w-72 shrink-0 rounded-md border border-settings-line bg-rail p-3">
      <input
        type="text"
        aria-label="Category name"
        // The panel opens to take this one name.
        autoFocus
        value={newName}
        onChange={(event) => {
          setNewName(event.target.value);
        }}
        onKeyDown={(event) => {
          // An Enter that ends an input method's composition only picks the composed text.
          if (event.key === 'Enter' && !event.nativeEvent.isComposing) onCreate();
        }}
        placeholder="CATEGORY NAME"
        className="mb-2 w-full rounded bg-settings-field p-2 text-sm text-white outline-none focus:ring-1 focus:ring-accent"
      />
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={() => {
            setIsCreating(false);
          }}
          className="text-xs text-gray-400 hover:underline"
        >
          Cancel
        </button>
        <button
          type="button"
          onClick={onCreate}
          className="rounded bg-accent px-3 py-1 text-xs text-white transition-colors hover:bg-accent-strong"
        >
          Create
        </button>
      </div>
    </div>
  );
}
