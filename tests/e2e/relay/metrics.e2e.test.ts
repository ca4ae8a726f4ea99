// The relay's health and metrics endpoint as an operator's scraper sees it: the counters move as a
// scripted client signs up, signs in, sends and is refused.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { RelayFixture } from './relayFixture';

const prometheusText = 'text/plain; version=0.0.4; charset=utf-8';

let fixture: RelayFixture;

beforeAll(async () => {
  // Two connections from one address at most, so that a third meets the cap.
  fixture = await RelayFixture.start({ flags: ['--max-connections-per-address', '2'] });
});

afterAll(async () => {
  await fixture.stop();
});

/** Each sample by its name and labels as written, such as velto_relay_requests_total{type="LOGIN"}. */
type Samples = ReadonlyMap<string, number>;

async function scrape(): Promise<Samples> {
  const response = await fetch(`${fixture.relay.metricsUrl}/metrics`);
  expect(response.status).toBe(200);
  expect(response.headers.get('content-type')).toBe(prometheusText);
  const samples = new Map<string, number>();
  for (const line of (await response.text()).split('\n')) {
    if (line === '' || line.startsWith('# HELP ') || line.startsWith('# TYPE ')) continue;
    const sample = /^(velto_relay_[a-z_]+(?:\{[^}]*\})?) (\S+)$/.exec(line);
    expect(sample, line).not.toBeNull();
    if (sample?.[1] !== undefined && sample[2] !== undefined) samples.set(sample[1], Number(sample[2]));
  }
  return samples;
}

function value(samples: Samples, key: string): number {
  const found = samples.get(key);
  expect(found, key).toBeDefined();
  return found ?? Number.NaN;
}

test('counters move as a client signs up, signs in, sends and is refused', async () => {
  const before = await scrape();
  const ann = await fixture.signUp('ann');
  const bob = await fixture.signUp('bob');
  ann.client.send({ type: 'SEND_MSG', recipient: bob.name, content: 'hello' });
  await bob.client.next('NEW_MSG');
  await ann.client.ask({ type: 'SEND_MSG', recipient: 'nobody', content: 'hello?' }, 'ERROR');
  ann.client.sendText('{"type":"NO_SUCH_REQUEST"}');
  await ann.client.next('ERROR');
  await expect(fixture.connect()).rejects.toThrow();
  const after = await scrape();

  const moved = (key: string) => value(after, key) - value(before, key);
  const expected: Record<string, number> = {
    'velto_relay_requests_total{type="REGISTER"}': 2,
    'velto_relay_requests_total{type="LOGIN"}': 2,
    'velto_relay_requests_total{type="SEND_MSG"}': 2,
    'velto_relay_requests_total{type="unknown"}': 1,
    'velto_relay_requests_total{type="FETCH_MSGS"}': 0,
    'velto_relay_request_errors_total{type="SEND_MSG"}': 1,
    'velto_relay_request_errors_total{type="unknown"}': 1,
    'velto_relay_request_errors_total{type="LOGIN"}': 0,
    'velto_relay_deliveries_total': 1,
    'velto_relay_connections_refused_total{cap="per_address"}': 1,
    'velto_relay_connections_refused_total{cap="total"}': 0,
    'velto_relay_connections': 2,
    'velto_relay_signed_in_users': 2,
    'velto_relay_signed_in_connections': 2,
  };
  expect(Object.fromEntries(Object.keys(expected).map((key) => [key, moved(key)]))).toEqual(expected);
  // Every sign-up and sign-in wrote to the store, and no password job is left.
  expect(moved('velto_relay_store_seconds_count')).toBeGreaterThan(0);
  expect(value(after, 'velto_relay_store_seconds_bucket{le="+Inf"}')).toBe(value(after, 'velto_relay_store_seconds_count'));
  for (const queue of ['sign_in', 'registration']) {
    for (const state of ['running', 'waiting']) {
      expect(value(after, `velto_relay_password_jobs{queue="${queue}",state="${state}"}`)).toBe(0);
    }
  }
  expect(value(after, 'velto_relay_queued_bytes')).toBe(0);
  expect(value(after, 'velto_relay_start_time_seconds')).toBeLessThanOrEqual(Date.now() / 1000);
});

test('health says ok while the store answers; anything but GET /health and GET /metrics is not found', async () => {
  const health = await fetch(`${fixture.relay.metricsUrl}/health`);
  expect([health.status, await health.text()]).toEqual([200, 'ok\n']);
  for (const [method, path] of [['GET', '/'], ['GET', '/admin'], ['POST', '/metrics'], ['PUT', '/health']] as const) {
    const response = await fetch(`${fixture.relay.metricsUrl}${path}`, { method });
    expect(response.status, `${method} ${path}`).toBe(404);
  }
});
