// The baseline: a plain Node `ws` relay speaking only what the fan-out benchmark uses (LOGIN,
// REGISTER, CREATE_GUILD, JOIN_GUILD, SEND_GUILD_MSG -> NEW_GUILD_MSG). Everything lives in memory
// and any password is accepted: it does less per message than the real relay, never more.
//   node node-relay.mjs PORT
import { WebSocketServer } from "ws";

const port = Number(process.argv[2]);
const userIds = new Map(); // username -> id
const connectionsOf = new Map(); // user id -> Set of sockets
const guilds = new Map(); // guild id -> { name, channelId, members: Set of user ids }
const guildOfChannel = new Map();
let nextId = 1;

const send = (socket, frame) => socket.send(JSON.stringify(frame));
const guildFrame = (id, guild) => ({
  type: "GUILD_CREATED",
  guild: { id, name: guild.name, channels: [{ id: guild.channelId, name: "general", type: "text" }], roles: [] },
});

function handle(socket, state, frame) {
  if (frame.type === "REGISTER") {
    if (!userIds.has(frame.username)) userIds.set(frame.username, nextId++);
    return send(socket, { type: "REGISTER_SUCCESS" });
  }
  if (frame.type === "LOGIN") {
    if (!userIds.has(frame.username)) userIds.set(frame.username, nextId++);
    state.userId = userIds.get(frame.username);
    state.username = frame.username;
    if (!connectionsOf.has(state.userId)) connectionsOf.set(state.userId, new Set());
    connectionsOf.get(state.userId).add(socket);
    return send(socket, { type: "LOGIN_SUCCESS", userId: state.userId, username: state.username });
  }
  if (state.userId === undefined) return send(socket, { type: "ERROR", message: "Not signed in" });
  if (frame.type === "CREATE_GUILD") {
    const id = Math.random().toString(36).slice(2, 10).padEnd(8, "0") + String(nextId++);
    const guild = { name: frame.name, channelId: nextId++, members: new Set([state.userId]) };
    guilds.set(id, guild);
    guildOfChannel.set(guild.channelId, id);
    return send(socket, guildFrame(id, guild));
  }
  if (frame.type === "JOIN_GUILD") {
    const id = [...guilds.keys()].find((key) => key.startsWith(frame.inviteCode));
    if (id === undefined) return send(socket, { type: "ERROR", message: "Invalid invite code" });
    guilds.get(id).members.add(state.userId);
    return send(socket, guildFrame(id, guilds.get(id)));
  }
  if (frame.type === "SEND_GUILD_MSG") {
    const guild = guilds.get(guildOfChannel.get(Number(frame.channelId)));
    if (guild === undefined || !guild.members.has(state.userId)) {
      return send(socket, { type: "ERROR", message: "Not a member" });
    }
    const message = { id: nextId++, sender: state.username, content: frame.content };
    const text = JSON.stringify({
      type: "NEW_GUILD_MSG",
      channelId: guild.channelId,
      message: { ...message, timestamp: Math.floor(Date.now() / 1000), encrypted: false },
    });
    for (const member of guild.members) {
      for (const peer of connectionsOf.get(member) ?? []) if (peer !== socket) peer.send(text);
    }
    return undefined;
  }
  return send(socket, { type: "ERROR", message: "Unknown request" });
}

const server = new WebSocketServer({ host: "127.0.0.1", port, maxPayload: 64 * 1024 });
server.on("connection", (socket) => {
  const state = {};
  socket.on("message", (data) => {
    let frame;
    try {
      frame = JSON.parse(data.toString());
    } catch {
      return send(socket, { type: "ERROR", message: "Unknown request" });
    }
    return handle(socket, state, frame);
  });
  socket.on("close", () => connectionsOf.get(state.userId)?.delete(socket));
});
server.on("listening", () => console.log(`node relay listening on ${port}`));
