import { useState } from 'react';

// A text field that has the focus shows what was typed into it; a value that comes back meanwhile
// (a save's answer, a trimmed copy) shows only once the focus has gone. `key` tells the fields of
// one control apart.
export function useTypedText<K extends string | number>() {
  const [typed, setTyped] = useState<{ key: K; text: string } | null>(null);
  return {
    shown: (key: K, value: string) => (typed !== null && typed.key === key ? typed.text : value),
    type: (key: K, text: string) => setTyped({ key, text }),
    // On leaving the field, or when the fields move under it.
    drop: () => setTyped(null),
  };
}
