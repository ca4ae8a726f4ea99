// The wire protocol: requests are built and serialised here, and every relay frame is checked
// here before any handler sees it.
export type { Id } from './decoding';
export type * from './records';
export { memberUserId } from './records';
export { type RelayMessage, type RelayMessageOf, type RelayMessageType, relayMessageTypes, typeIn } from './messages';
export { type FrameOutcome, type ParsedFrame, decodeFrame, parseFrame, receiveFrame } from './receiveFrame';
export { type DerivedAccount, type RelayRequest, type Seal, serialiseRequest } from './requests';
export { acceptableParams } from './accountParams';
export { type RelayFeature, type RelayFeatures, noFeatures, readFeatures } from './features';
