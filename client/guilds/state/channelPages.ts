import { askedFor, noOlderPages, pageRefused, pageToAsk } from '../../ui/olderPages';
import type { GuildState, GuildUpdate } from './guildState';
import { idKey } from './ids';

const pagesOf = ({ channelPages }: GuildState, key: string) => channelPages.get(key) ?? noOlderPages;

/** Asks for the page before the active channel's oldest message, when the relay said there is one. */
export function askOlderChannelMessages(state: GuildState): GuildUpdate {
  const channelId = state.activeChannel;
  if (channelId === null) return { state, effects: [] };
  const key = idKey(channelId);
  const pages = pagesOf(state, key);
  const beforeId = pageToAsk(pages, state.channelMessages.get(key)?.[0]?.id);
  if (beforeId === null) return { state, effects: [] };
  return {
    state: { ...state, channelPages: new Map(state.channelPages).set(key, askedFor(pages, beforeId)) },
    effects: [{ kind: 'send', request: { type: 'FETCH_CHANNEL_MSGS', channelId, beforeId } }],
  };
}

/** Whether a page of the active channel's older messages is on its way. */
export function activeChannelLoadingOlder(state: GuildState): boolean {
  return state.activeChannel !== null && pagesOf(state, idKey(state.activeChannel)).askedBefore !== null;
}

/** Every channel's awaited page, if any, is given up (see `pageRefused`). */
export function channelPagesRefused(state: GuildState): GuildState {
  if (![...state.channelPages.values()].some((pages) => pages.askedBefore !== null)) return state;
  const channelPages = new Map([...state.channelPages].map(([key, pages]) => [key, pageRefused(pages)]));
  return { ...state, channelPages };
}
