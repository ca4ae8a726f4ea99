// Fan-out benchmark: for each relay in turn (started here, one at a time, on loopback), signs in
// senders and receivers, measures memory per idle signed-in connection, then has the senders post
// 150-byte guild messages for SECONDS to one channel read by 200, then 1,000 receivers, at a rate
// per step (the same offered load for every relay). Prints deliveries per relay CPU-second
// (utime+stime from /proc) and p50/p99 latency, beside the kernel's floor: the same frames written
// by floor.cpp to as many loopback sockets, one send each. Each figure with an aim is printed beside
// it with whether it is met.
//   node fanout.mjs CONFIG.json   (see run for the config)
import { execFileSync, fork, spawn } from "node:child_process";
import { openSync, readFileSync } from "node:fs";
import net from "node:net";
import { setTimeout as sleep } from "node:timers/promises";
import { contentAt, signIn } from "./client.mjs";

const config = JSON.parse(readFileSync(process.argv[2], "utf8"));
const { relays, floor, senders: senderCount, receiverSteps, rates, seconds, workers: workerCount } = config;
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString());
const here = new URL(".", import.meta.url).pathname;

function cpuSeconds(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
  return (Number(fields[11]) + Number(fields[12])) / ticksPerSecond; // utime + stime
}
function memoryKiB(pid) {
  const rss = /VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1];
  const pss = /Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1];
  return { rss: Number(rss), pss: Number(pss) };
}

async function waitForPort(port) {
  for (let attempt = 0; attempt < 100; attempt++) {
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, "127.0.0.1", () => resolve(true)).on("error", () => resolve(false));
      socket.unref();
      setTimeout(() => socket.destroy(), 200);
    });
    if (open) return;
    await sleep(100);
  }
  throw new Error(`nothing listens on ${port}`);
}

// Messages from a worker, one at a time, each awaited with a deadline.
function mailbox(worker) {
  const queue = [];
  const waiters = [];
  worker.on("message", (message) => (waiters.length ? waiters.shift()(message) : queue.push(message)));
  return (timeoutMs) =>
    queue.length
      ? Promise.resolve(queue.shift())
      : Promise.race([new Promise((resolve) => waiters.push(resolve)), sleep(timeoutMs, null)]);
}

function percentile(sorted, p) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
}

async function runScenario(pid, senders, channelId, workers, membersPerWorker, rate) {
  const messageCount = Math.round(rate * seconds);
  await Promise.all(
    workers.map(async (w, i) => {
      w.process.send({ command: "expect", count: messageCount * membersPerWorker[i] });
      await w.next(30000);
    }),
  );
  const cpuBefore = cpuSeconds(pid);
  const start = performance.now();
  for (let i = 0; i < messageCount; i++) {
    const due = start + (i * 1000) / rate;
    const wait = due - performance.now();
    if (wait > 0) await sleep(wait);
    senders[i % senders.length].post(channelId, contentAt(150));
  }
  const results = await Promise.all(
    workers.map(async (w) => {
      let result = await w.next(seconds * 1000 + 20000);
      if (result === null) {
        w.process.send({ command: "report" });
        result = await w.next(30000);
      }
      return result;
    }),
  );
  const cpu = cpuSeconds(pid) - cpuBefore;
  const latencies = results.flatMap((r) => Array.from(r.latencies)).sort((a, b) => a - b);
  const expected = messageCount * membersPerWorker.reduce((a, b) => a + b, 0);
  return {
    rate,
    messages: messageCount,
    deliveries: latencies.length,
    expected,
    cpu,
    perCpuSecond: latencies.length / cpu,
    p50: percentile(latencies, 50) / 1000,
    p99: percentile(latencies, 99) / 1000,
    frameBytes: Math.max(...results.map((r) => r.frameBytes)),
  };
}

// The floor for one step: `frameBytes` of payload to `receivers` sockets at `rate` messages a second.
function floorScenario(receivers, frameBytes, rate) {
  const output = execFileSync(floor, [receivers, frameBytes, rate, seconds].map(String)).toString();
  const figure = (name) => Number(new RegExp(`${name}=([0-9.]+)`).exec(output)[1]);
  return { cpu: figure("cpu_seconds"), perCpuSecond: figure("per_cpu_second"), deliveries: figure("deliveries") };
}

async function benchRelay(relay) {
  const log = openSync(relay.log, "w");
  const server = spawn(relay.command[0], relay.command.slice(1), { stdio: ["ignore", log, log] });
  const url = `ws://127.0.0.1:${relay.port}`;
  try {
    await waitForPort(relay.port);
    const senders = [];
    for (let i = 0; i < senderCount; i++) senders.push(await signIn(url, `sender${i}`));
    const workers = Array.from({ length: workerCount }, () => {
      const child = fork(`${here}receivers.mjs`, [], { serialization: "advanced" });
      return { process: child, next: mailbox(child), names: [] };
    });
    const connectStep = async (from, to) => {
      const batches = workers.map(() => []);
      for (let r = from; r < to; r++) batches[r % workerCount].push(`receiver${r}`);
      await Promise.all(
        workers.map(async (w, i) => {
          w.process.send({ command: "connect", url, names: batches[i] });
          if ((await w.next(120000)) === null) throw new Error("receivers could not sign in");
          w.names.push(...batches[i]);
        }),
      );
      return batches;
    };
    const [small, large] = receiverSteps;
    const idle = {};
    const stepBatches = [await connectStep(0, small)];
    await sleep(1500);
    idle.before = memoryKiB(server.pid);
    stepBatches.push(await connectStep(small, large));
    await sleep(1500);
    idle.after = memoryKiB(server.pid);
    const perConnection = (key) => ((idle.after[key] - idle.before[key]) * 1024) / (large - small);

    const created = await senders[0].createGuild("Bench");
    const { id, channels } = created.guild;
    for (const sender of senders.slice(1)) await sender.join(id.slice(0, 8));
    const scenarios = [];
    const members = workers.map(() => 0);
    for (const batches of stepBatches) {
      await Promise.all(
        workers.map(async (w, i) => {
          w.process.send({ command: "join", names: batches[i], inviteCode: id.slice(0, 8) });
          if ((await w.next(120000)) === null) throw new Error("receivers could not join");
          members[i] += batches[i].length;
        }),
      );
      await sleep(500);
      const rate = rates[scenarios.length];
      scenarios.push(await runScenario(server.pid, senders, channels[0].id, workers, members, rate));
    }
    for (const w of workers) w.process.send({ command: "close" });
    for (const sender of senders) sender.close();
    return { name: relay.name, scenarios, rssPerConnection: perConnection("rss"), pssPerConnection: perConnection("pss") };
  } finally {
    server.kill("SIGTERM");
    await new Promise((resolve) => server.once("exit", resolve));
  }
}

const results = [];
for (const relay of relays) results.push(await benchRelay(relay));
const [ours, baseline] = results;
const frameBytes = ours.scenarios[0].frameBytes;
const floors = receiverSteps.map((receivers, i) => floorScenario(receivers, frameBytes, rates[i]));

const row = (cells) => console.log(cells.map((c, i) => String(c).padStart(i ? 16 : 40)).join(""));
const fixed = (n, digits = 0) => (Number.isFinite(n) ? n.toFixed(digits) : "n/a");
console.log(`\nFan-out: ${senderCount} senders, 150-byte messages (frames of ${frameBytes} bytes) for ${seconds} s, same load on each\n`);
row(["", ours.name, baseline.name, "kernel floor"]);
receiverSteps.forEach((receivers, i) => {
  const [a, b, f] = [ours.scenarios[i], baseline.scenarios[i], floors[i]];
  row([`${receivers} receivers, ${a.rate} msg/s: received`, `${a.deliveries}/${a.expected}`, `${b.deliveries}/${b.expected}`, f.deliveries]);
  row([`  CPU seconds`, fixed(a.cpu, 2), fixed(b.cpu, 2), fixed(f.cpu, 2)]);
  row([`  deliveries per CPU-second`, fixed(a.perCpuSecond), fixed(b.perCpuSecond), fixed(f.perCpuSecond)]);
  row([`  latency p50 ms`, fixed(a.p50, 2), fixed(b.p50, 2), ""]);
  row([`  latency p99 ms`, fixed(a.p99, 2), fixed(b.p99, 2), ""]);
});
const [small, large] = receiverSteps;
row([`idle signed-in connection, RSS B`, fixed(ours.rssPerConnection), fixed(baseline.rssPerConnection), ""]);
row([`  PSS B (${large - small} conns delta)`, fixed(ours.pssPerConnection), fixed(baseline.pssPerConnection), ""]);

console.log();
row(["", "figure", "aim", "met"]);
// A figure with no aim (the smaller step) is shown for comparison only.
const judged = (label, value, aim, met, unit = "×") =>
  row([label, `${fixed(value, 2)}${unit}`, aim, aim && (Number.isFinite(value) ? (met ? "yes" : "no") : "n/a")]);
receiverSteps.forEach((receivers, i) => {
  const [a, b, f] = [ours.scenarios[i], baseline.scenarios[i], floors[i]];
  const last = i === receiverSteps.length - 1;
  const ofFloor = a.perCpuSecond / f.perCpuSecond;
  const ofNode = a.perCpuSecond / b.perCpuSecond;
  judged(`${receivers} receivers: of the kernel floor`, ofFloor, last ? "≥ 0.70×" : "", ofFloor >= 0.7);
  judged(`${receivers} receivers: of the Node relay`, ofNode, last ? "≥ 2.00×" : "", ofNode >= 2);
});
const idleKiB = ours.rssPerConnection / 1024;
judged("idle signed-in connection, RSS", idleKiB, "≤ 2.00 KiB", idleKiB <= 2, " KiB");
