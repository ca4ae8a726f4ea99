import { Hash, Plus, Trash2, Volume2 } from 'lucide-react';
import type { Id } from '../../relay/protocol';
import { idKey } from '../state/ids';
import type { BoardColumn } from './boardColumns';
import { CategoryCreator, type CategoryCreatorProps } from './CategoryCreator';

export interface CategoriesTabProps extends CategoryCreatorProps {
  readonly categories: readonly BoardColumn[];
  readonly onDelete: (categoryId: Id) => void;
}

/** The board of categories; what it shows changes only through the relay's answers. */
export function CategoriesTab({ categories, onDelete, ...creator }: CategoriesTabProps) {
  return (
    <div className="flex h-full animate-slide-up flex-col">
      <div className="mb-6 flex items-center justify-between">
        <h2 className="text-2xl font-bold text-white">Categories</h2>
        {/* Every change is the relay's to make, so there is never anything unsaved here. */}
        <p className="flex items-center gap-2 text-sm text-gray-400">
          <span className="text-green-400">✔</span>
          <span>Saved</span>
        </p>
      </div>
      <div className="flex min-h-0 flex-1 items-start gap-4 overflow-x-auto pb-4">
        {categories.map((column) => (
          // The stand-in column may share its id with a category of the relay's.
          <CategoryColumn
            key={`${column.deletable ? 'category' : 'stand-in'}:${idKey(column.id)}`}
            column={column}
            onDelete={onDelete}
          />
        ))}
        <CategoryCreator {...creator} />
      </div>
    </div>
  );
}

interface CategoryColumnProps {
  readonly column: BoardColumn;
  readonly onDelete: (categoryId: Id) => void;
}

function CategoryColumn({ column, onDelete }: CategoryColumnProps) {
  return (
    <section
      aria-label={column.name}
      className="flex max-h-full w-72 shrink-0 flex-col rounded-md border border-settings-line bg-rail"
    >
      <div className="group flex items-center justify-between gap-2 border-b border-settings-line p-3">
        <h3 className="truncate text-xs font-semibold tracking-wide text-gray-200 uppercase">{column.name}</h3>
        {column.deletable && (
          <button
            type="button"
            title="Delete Category"
            onClick={() => {
              onDelete(column.id);
            }}
            className="shrink-0 text-gray-500 opacity-0 group-hover:opacity-100 hover:text-red-400 focus-visible:opacity-100"
          >
            <Trash2 size={14} />
          </button>
        )}
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto p-2">
        {column.channels.length === 0 ? (
          <p className="py-4 text-center text-xs text-gray-600 italic">No channels</p>
        ) : (
          <ul className="space-y-2">
            {column.channels.map((channel) => {
              const Icon = channel.type === 'voice' ? Volume2 : Hash;
              return (
                <li
                  key={idKey(channel.id)}
                  className="flex cursor-grab items-center gap-2 rounded bg-settings-field p-2 transition-colors hover:bg-settings-raised active:cursor-grabbing"
                >
                  <Icon size={16} className="shrink-0 text-gray-500" />
                  <span className="truncate text-sm font-medium text-gray-300">{channel.name}</span>
                </li>
              );
            })}
          </ul>
        )}
      </div>
      <div className="p-2 pt-0">
        {/* Channels are created from the guild sidebar; this button only completes the column's look. */}
        <button
          type="button"
          aria-label="Add Channel"
          className="group/add flex w-full justify-center rounded bg-settings-field py-2 transition-colors hover:bg-settings-raised"
        >
          <Plus size={16} className="text-gray-400 group-hover/add:text-gray-200" />
        </button>
      </div>
    </section>
  );
}
