// A signed-in benchmark connection: sends requests, hands NEW_GUILD_MSG frames to a callback
// as raw text (the load generator reads only the send time in front of the content).
import WebSocket from "ws";

export const password = "bench-password";

export async function signIn(url, username, onGuildMessage = () => {}) {
  const socket = new WebSocket(url, { perMessageDeflate: false });
  const waiting = []; // [type, resolve, reject] in the order the replies are due
  socket.on("message", (data) => {
    const text = data.toString();
    if (text.includes('"NEW_GUILD_MSG"')) {
      onGuildMessage(text);
      return;
    }
    const frame = JSON.parse(text);
    const next = waiting.findIndex(([type]) => type === frame.type || frame.type === "ERROR");
    if (next < 0) return;
    const [[, resolve, reject]] = waiting.splice(next, 1);
    if (frame.type === "ERROR") reject(new Error(`${username}: ${frame.message}`));
    else resolve(frame);
  });
  const request = (frame, reply) =>
    new Promise((resolve, reject) => {
      waiting.push([reply, resolve, reject]);
      socket.send(JSON.stringify(frame));
    });
  await new Promise((resolve, reject) => {
    socket.once("open", resolve);
    socket.once("error", reject);
  });
  await request({ type: "LOGIN", username, password }, "LOGIN_SUCCESS");
  return {
    join: (inviteCode) => request({ type: "JOIN_GUILD", inviteCode }, "GUILD_CREATED"),
    createGuild: (name) => request({ type: "CREATE_GUILD", name }, "GUILD_CREATED"),
    post: (channelId, content) => socket.send(JSON.stringify({ type: "SEND_GUILD_MSG", channelId, content })),
    close: () => socket.close(),
  };
}

// Runs `task` over `items` with at most `limit` in flight (sign-ins are rationed by the relay).
export async function inBatches(items, limit, task) {
  const results = [];
  let next = 0;
  const lane = async () => {
    while (next < items.length) {
      const index = next++;
      results[index] = await task(items[index]);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, lane));
  return results;
}

// The send time (process.hrtime, shared by every process on the machine) leads the content.
export const contentAt = (bytes) => String(process.hrtime.bigint()).padEnd(bytes, " ");
const marker = '"content":"';
export function latencyMicros(text) {
  const start = text.indexOf(marker) + marker.length;
  const sent = BigInt(text.slice(start, text.indexOf(" ", start)));
  return Number(process.hrtime.bigint() - sent) / 1000;
}
