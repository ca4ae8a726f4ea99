export {
  DEFAULT_MEM_LIMIT,
  DEFAULT_OPS_LIMIT,
  deriveAccountKeys,
  freshAccountParams,
  openSecretKey,
  sealSecretKey,
} from './accountKeys';
export type { AccountKeys, AccountParams, SealedSecretKey } from './accountKeys';
export { decodeBase64, encodeBase64 } from './base64';
export { decryptDirectMessage, derivePublicKey, encryptDirectMessage, generateKeyPair } from './directMessages';
export type { KeyPair, SealedMessage } from './directMessages';
export { CryptoInputError, DecryptionFailedError, PrivateKeyUnwrapError } from './errors';
export { loadKeys, storeKeys } from './keyStorage';
export type { KeyStores, StoredKeys } from './keyStorage';
export { derivePasswordKey, unwrapPrivateKey, wrapPrivateKey } from './passwordKeys';
export type { WrappedKey } from './passwordKeys';
export { isUsablePublicKey, safetyNumber } from './peerKeys';
export { initCrypto } from './sodium';
