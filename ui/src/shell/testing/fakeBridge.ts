// A stand-in for the shell's bridge in page tests: answers from per-command handlers, records
// every call, and crosses the same JSON boundary as the real one (undefined keys vanish, results
// are copies).

import type { InvokeArgs, ShellBridge } from '../core';

export type FakeHandler = (args: InvokeArgs) => unknown;

export interface FakeCall {
  cmd: string;
  args: InvokeArgs;
}

export interface FakeBridge {
  readonly calls: FakeCall[];
  // Answer `cmd` with the handler's result; a handler may return a promise, and a thrown or
  // rejected value becomes the bare error text the page receives.
  on(cmd: string, handler: FakeHandler): FakeBridge;
  // Answer `cmd` with a fixed value.
  answer(cmd: string, value: unknown): FakeBridge;
  // Make `cmd` fail with the given display text.
  fail(cmd: string, text: string): FakeBridge;
  // Answer `cmd` as before, worked out when it is sent, but deliver each answer only when the
  // test calls its release (in the order the calls were sent), as a slow native side would.
  hold(cmd: string): Array<() => void>;
  // Command names in call order.
  names(): string[];
  // Argument records sent with `cmd`, in call order.
  argsOf(cmd: string): InvokeArgs[];
  clearCalls(): void;
  uninstall(): void;
}

function overWire<T>(value: T): T {
  return value === undefined ? (null as T) : (JSON.parse(JSON.stringify(value)) as T);
}

function errorText(reason: unknown): string {
  if (typeof reason === 'string') return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export function installFakeBridge(handlers: Record<string, FakeHandler> = {}): FakeBridge {
  const table = new Map<string, FakeHandler>(Object.entries(handlers));
  const calls: FakeCall[] = [];
  const previous = window.__PURLWICK_IPC__;

  const bridge: ShellBridge = {
    invoke(cmd: string, args: InvokeArgs): Promise<unknown> {
      const sent = overWire(args ?? {});
      calls.push({ cmd, args: sent });
      const handler = table.get(cmd);
      if (!handler) return Promise.reject(`Command ${cmd} not found`);
      return new Promise<unknown>((resolve) => resolve(handler(sent))).then(
        (value) => overWire(value),
        (reason: unknown) => Promise.reject(errorText(reason)),
      );
    },
  };
  window.__PURLWICK_IPC__ = bridge;

  const fake: FakeBridge = {
    calls,
    on(cmd, handler) {
      table.set(cmd, handler);
      return fake;
    },
    answer(cmd, value) {
      return fake.on(cmd, () => value);
    },
    fail(cmd, text) {
      return fake.on(cmd, () => Promise.reject(text));
    },
    hold(cmd) {
      const releases: Array<() => void> = [];
      const handler = table.get(cmd);
      fake.on(cmd, (args) => {
        const answer = new Promise<unknown>((resolve) => resolve(handler ? handler(args) : Promise.reject(`Command ${cmd} not found`)));
        // Settled only by its release; a failure is not left unhandled meanwhile.
        answer.catch(() => undefined);
        return new Promise((resolve) => releases.push(() => resolve(answer)));
      });
      return releases;
    },
    names: () => calls.map((c) => c.cmd),
    argsOf: (cmd) => calls.filter((c) => c.cmd === cmd).map((c) => c.args),
    clearCalls() {
      calls.length = 0;
    },
    uninstall() {
      if (previous === undefined) delete window.__PURLWICK_IPC__;
      else window.__PURLWICK_IPC__ = previous;
    },
  };
  return fake;
}
