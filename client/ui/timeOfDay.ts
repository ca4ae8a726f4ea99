// One formatter for every row: building one per row shows up when a long history scrolls by.
// Hour, minute and second as the user's locale writes a time of day by default.
const formatter = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' });

/** The local time of day of a relay timestamp in whole seconds. */
export const timeOfDay = (timestampSeconds: number): string => formatter.format(timestampSeconds * 1000);
