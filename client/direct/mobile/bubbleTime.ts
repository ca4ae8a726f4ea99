const clockFormat = (locales?: Intl.LocalesArgument) =>
  new Intl.DateTimeFormat(locales, { hour: '2-digit', minute: '2-digit' });

// One formatter for every bubble: building one per call shows up when a long history scrolls by.
const userClock = clockFormat();

/** A message's time of day as the user's locale writes hours and minutes, two digits each. */
export function bubbleTime(timestamp: number, locales?: Intl.LocalesArgument): string {
  return (locales === undefined ? userClock : clockFormat(locales)).format(timestamp * 1000);
}
