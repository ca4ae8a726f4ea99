/** The parts of our relay's extension that a relay announces at sign-in. */
export type RelayFeature = 'sessionResume' | 'guildSettings' | 'memberEvents' | 'historyPages';

export type RelayFeatures = ReadonlySet<RelayFeature>;

const knownFeatures: readonly string[] = [
  'sessionResume',
  'guildSettings',
  'memberEvents',
  'historyPages',
] satisfies readonly RelayFeature[];

const isKnown = (name: string): name is RelayFeature => knownFeatures.includes(name);

/** A base relay announces nothing. */
export const noFeatures: RelayFeatures = new Set();

/** The announced names this client knows; names of a newer relay are left out. */
export function readFeatures(list: readonly string[] | undefined): RelayFeatures {
  const known = (list ?? []).filter(isKnown);
  return known.length === 0 ? noFeatures : new Set(known);
}
