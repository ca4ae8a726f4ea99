import { expect, test } from 'vitest';
import { playTone } from './tone';

class FakeParam {
  value = 0;
  readonly automation: [string, number, number][] = [];
  setValueAtTime(value: number, time: number): this {
    this.automation.push(['setValueAtTime', value, time]);
    return this;
  }
  exponentialRampToValueAtTime(value: number, time: number): this {
    this.automation.push(['exponentialRampToValueAtTime', value, time]);
    return this;
  }
}

class FakeNode {
  readonly outputs: unknown[] = [];
  constructor(readonly name: string) {}
  connect(destination: unknown): unknown {
    this.outputs.push(destination);
    return destination;
  }
}

class FakeOscillator extends FakeNode {
  type = 'square';
  readonly frequency = new FakeParam();
  onended: (() => void) | null = null;
  readonly schedule: [string, number][] = [];
  start(time: number): void {
    this.schedule.push(['start', time]);
  }
  stop(time: number): void {
    this.schedule.push(['stop', time]);
  }
}

class FakeGain extends FakeNode {
  readonly gain = new FakeParam();
}

/** An audio output that records the graph built on it. */
class FakeOutput {
  readonly destination = new FakeNode('destination');
  readonly oscillators: FakeOscillator[] = [];
  readonly gains: FakeGain[] = [];
  closeCalls = 0;
  constructor(
    readonly currentTime: number,
    private readonly closing: Promise<void> = Promise.resolve(),
  ) {}
  createOscillator(): FakeOscillator {
    const oscillator = new FakeOscillator(`oscillator ${String(this.oscillators.length)}`);
    this.oscillators.push(oscillator);
    return oscillator;
  }
  createGain(): FakeGain {
    const gain = new FakeGain(`gain ${String(this.gains.length)}`);
    this.gains.push(gain);
    return gain;
  }
  close(): Promise<void> {
    this.closeCalls++;
    return this.closing;
  }
}

// The fake has only what the tone uses of an AudioContext.
const asContext = (output: FakeOutput) => output as unknown as AudioContext;

const names = (nodes: unknown[]) => nodes.map((node) => (node as FakeNode).name);

test('half a second of an 800 Hz sine whose gain falls from 0.3 to 0.01, from the output’s current time', () => {
  const output = new FakeOutput(7.25);
  playTone(() => asContext(output));

  expect(output.oscillators).toHaveLength(1);
  expect(output.gains).toHaveLength(1);
  const [oscillator] = output.oscillators;
  const [gain] = output.gains;
  expect({
    type: oscillator?.type,
    frequency: oscillator?.frequency.value,
    frequencyAutomation: oscillator?.frequency.automation,
    oscillatorTo: names(oscillator?.outputs ?? []),
    gainTo: names(gain?.outputs ?? []),
    gainAutomation: gain?.gain.automation,
    schedule: oscillator?.schedule,
  }).toEqual({
    type: 'sine',
    frequency: 800,
    frequencyAutomation: [],
    oscillatorTo: ['gain 0'],
    gainTo: ['destination'],
    gainAutomation: [
      ['setValueAtTime', 0.3, 7.25],
      ['exponentialRampToValueAtTime', 0.01, 7.75],
    ],
    schedule: [
      ['start', 7.25],
      ['stop', 7.75],
    ],
  });
});

test('each tone has an output of its own, let go once its tone has ended', async () => {
  const outputs = [new FakeOutput(0), new FakeOutput(3, Promise.reject(new Error('already closed')))];
  let opened = 0;
  const open = () => asContext(outputs[opened++] ?? new FakeOutput(0));
  playTone(open);
  playTone(open);
  expect(opened).toBe(2);
  expect(outputs.map((output) => [output.oscillators.length, output.closeCalls])).toEqual([
    [1, 0],
    [1, 0],
  ]);

  for (const output of outputs) output.oscillators[0]?.onended?.();
  // A failure to close (the second output's) goes nowhere: an unhandled rejection would fail the run.
  await new Promise((resolve) => setTimeout(resolve, 0));
  expect(outputs.map((output) => output.closeCalls)).toEqual([1, 1]);
});
