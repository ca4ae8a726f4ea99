// What the history benchmark adds to the shared page: conversations with two registered peers,
// opened in turn from the sidebar.
import { randomUUID } from 'node:crypto';
import { generateKeyPair } from '../../client/identity/crypto';
import { type BenchPage, registerDirectly } from '../support/page';
import type { Conversation } from './histories';

export class HistoryStage {
  // The conversation now open: the benchmark switches between two, so that every history lands
  // in a list opened for another peer, as when a user opens a conversation.
  private open = 0;

  private constructor(
    readonly bench: BenchPage,
    private readonly conversations: readonly Conversation[],
  ) {}

  /** Registers two peers and opens a conversation with each through the "+" prompt. */
  static async start(bench: BenchPage): Promise<HistoryStage> {
    const peers = await Promise.all(
      ['peer-a', 'peer-b'].map(async (stem) => {
        const peer = `${stem}-${randomUUID().slice(0, 8)}`;
        const peerKeys = generateKeyPair();
        await registerDirectly(bench.relayUrl, peer, peerKeys.publicKey);
        return { peer, peerKeys };
      }),
    );
    const userPublicKey = registeredPublicKey(bench);
    const conversations = peers.map(({ peer, peerKeys }) => ({ user: bench.user, userPublicKey, peer, peerKeys }));
    const { page } = bench;
    for (const { peer } of conversations) {
      bench.promptAnswers.push(peer);
      const newConversation = page.getByRole('button', { name: 'New conversation' });
      await bench.settled(() => newConversation.click(), 'FETCH_MSGS', 'HISTORY');
      await page.getByRole('region', { name: peer }).getByText('🔒 E2EE').waitFor();
    }
    const stage = new HistoryStage(bench, conversations);
    stage.open = conversations.length - 1;
    return stage;
  }

  /**
   * Opens the other conversation from the sidebar and returns it once the relay's own (empty)
   * history for it has been shown and its key has arrived.
   */
  async openOtherConversation(): Promise<Conversation> {
    this.open = (this.open + 1) % this.conversations.length;
    const conversation = this.conversations[this.open];
    if (conversation === undefined) throw new Error('No conversation to open');
    const { peer } = conversation;
    const { page } = this.bench;
    const sidebar = page.getByRole('navigation', { name: 'Direct messages' });
    await this.bench.settled(() => sidebar.getByRole('button', { name: peer }).click(), 'FETCH_MSGS', 'HISTORY');
    await page.getByRole('region', { name: peer }).getByText('🔒 E2EE').waitFor();
    return conversation;
  }
}

/**
 * The public key the page registered its user with, from the frame it sent: "REGISTER_V2" to a
 * relay that derives keys from the password, "REGISTER" to one that does not.
 */
function registeredPublicKey(bench: BenchPage): string {
  for (const request of [...bench.framesOf('sent', 'REGISTER_V2'), ...bench.framesOf('sent', 'REGISTER')]) {
    const { publicKey } = request as { publicKey?: unknown };
    if (typeof publicKey === 'string') return publicKey;
  }
  throw new Error('The page registered no public key');
}
