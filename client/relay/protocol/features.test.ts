import { describe, expect, test } from 'vitest';
import { readFeatures } from './features';

const ours = ['sessionResume', 'guildSettings', 'memberEvents', 'historyPages'];

describe('readFeatures', () => {
  test.each([
    { name: 'a base relay, announcing nothing', list: undefined, read: [] },
    { name: 'an empty list', list: [], read: [] },
    { name: 'our relay', list: ours, read: ours },
    { name: 'names of a newer relay, or in another case', list: ['guildSettings', 'voice', 'MemberEvents'], read: ['guildSettings'] },
  ])('$name', ({ list, read }) => {
    expect([...readFeatures(list)]).toEqual(read);
  });
});
