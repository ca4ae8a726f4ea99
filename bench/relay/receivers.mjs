// A load-generator process holding receiving connections; driven by fanout.mjs over IPC.
import { inBatches, latencyMicros, signIn } from "./client.mjs";

const clients = new Map(); // username -> client
let expected = 0;
let latencies = [];
let frameBytes = 0; // the payload of the last frame, which the kernel's floor writes alike

const report = () =>
  process.send({ received: latencies.length, latencies: Float64Array.from(latencies), frameBytes });

function onGuildMessage(text) {
  if (expected === 0) return;
  latencies.push(latencyMicros(text));
  frameBytes = Buffer.byteLength(text);
  if (latencies.length === expected) {
    report();
    expected = 0;
  }
}

process.on("message", async ({ command, url, names, inviteCode, count }) => {
  if (command === "connect") {
    await inBatches(names, 4, async (name) => clients.set(name, await signIn(url, name, onGuildMessage)));
    process.send({ connected: clients.size });
  } else if (command === "join") {
    await inBatches(names, 8, (name) => clients.get(name).join(inviteCode));
    process.send({ joined: names.length });
  } else if (command === "expect") {
    expected = count;
    latencies = [];
    process.send({ expecting: count });
  } else if (command === "report") {
    report();
    expected = 0;
  } else if (command === "close") {
    for (const client of clients.values()) client.close();
    process.exit(0);
  }
});
