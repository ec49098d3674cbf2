import { describe, expect, it, vi } from 'vitest';
import { flushAll, installFlush, registerFlush } from './flush';

describe('close-time flush', () => {
  it('runs every registered save, waits for the slow ones and survives a failing one', async () => {
    const done: string[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const offs = [
      registerFlush(() => done.push('sync')),
      registerFlush(() => new Promise<void>((r) => setTimeout(() => { done.push('slow'); r(); }, 20))),
      registerFlush(() => Promise.reject('IO error: disk full')),
      registerFlush(() => {
        throw new Error('boom');
      }),
    ];
    installFlush();
    await window.__pwkFlush!();
    expect(done.sort()).toEqual(['slow', 'sync']);
    expect(error).toHaveBeenCalledTimes(2);
    offs.forEach((off) => off());
  });

  it('forgets a save once it is unregistered', async () => {
    const save = vi.fn();
    const off = registerFlush(save);
    off();
    await flushAll();
    expect(save).not.toHaveBeenCalled();
  });
});
