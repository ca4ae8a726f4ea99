// Filled in at build time from the deployment's configuration (see vite.config.ts).
declare const __VELTO_RELAY_ENDPOINT__: string;
declare const __VELTO_INVITE_LINK_BASE__: string;
declare const __VELTO_APP_ID__: string;

export const settings = {
  relayEndpoint: __VELTO_RELAY_ENDPOINT__,
  inviteLinkBase: __VELTO_INVITE_LINK_BASE__,
  appId: __VELTO_APP_ID__,
} as const;
