const FREQUENCY_HZ = 800;
const START_GAIN = 0.3;
const END_GAIN = 0.01;
const DURATION_S = 0.5;

/**
 * Plays the alert tone: half a second of an 800 Hz sine whose gain falls exponentially from 0.3 to
 * 0.01. Each tone gets a fresh audio output, so tones raised close together overlap. Throws when the
 * platform has no audio output to give.
 */
export function playTone(openOutput: () => AudioContext = () => new AudioContext()): void {
  const output = openOutput();
  const oscillator = output.createOscillator();
  const gain = output.createGain();
  oscillator.type = 'sine';
  oscillator.frequency.value = FREQUENCY_HZ;
  oscillator.connect(gain);
  gain.connect(output.destination);

  const now = output.currentTime;
  gain.gain.setValueAtTime(START_GAIN, now);
  gain.gain.exponentialRampToValueAtTime(END_GAIN, now + DURATION_S);
  // An open output holds on to the audio device, so each is let go once its tone has ended.
  oscillator.onended = () => {
    output.close().catch(() => undefined); // it can only fail by being closed already
  };
  oscillator.start(now);
  oscillator.stop(now + DURATION_S);
}
