// What the kernel says a running relay holds, read from /proc.
import { readFileSync, readdirSync } from 'node:fs';

/** Resident memory in KiB. */
export function rssKiB(pid: number): number {
  const status = readFileSync(`/proc/${String(pid)}/status`, 'utf8');
  return Number(/VmRSS:\s+(\d+) kB/.exec(status)?.[1]);
}

/** Open file descriptors: sockets, the database and its journal, the event loop's own. */
export function openDescriptors(pid: number): number {
  return readdirSync(`/proc/${String(pid)}/fd`).length;
}
