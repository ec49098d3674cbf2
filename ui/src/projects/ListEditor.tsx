import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useTypedText } from '../kit/useTypedText';

export interface ListEditorProps {
  items: string[];
  onChange: (items: string[]) => void;
  placeholder: string;
  addLabel: string;
  // Names the rows for assistive technology.
  label?: string;
}

export function ListEditor({ items, onChange, placeholder, addLabel, label }: ListEditorProps) {
  const rowsRef = useRef<HTMLDivElement>(null);
  // Set when an item was appended; the new last row takes the focus after the render.
  const focusLast = useRef(false);
  const typed = useTypedText<number>();

  useEffect(() => {
    if (!focusLast.current) return;
    focusLast.current = false;
    const fields = rowsRef.current?.querySelectorAll('input');
    fields?.[fields.length - 1]?.focus();
  }, [items]);

  const append = () => {
    focusLast.current = true;
    onChange([...items, '']);
  };

  // The rows below move up into the focused one: it shows its new item.
  const remove = (index: number) => {
    typed.drop();
    onChange(items.filter((_, i) => i !== index));
  };

  const onKeyDown = (index: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      append();
    } else if (event.key === 'Backspace' && typed.shown(index, items[index]!) === '') {
      event.preventDefault();
      remove(index);
    }
  };

  return (
    <div ref={rowsRef} className="flex flex-col gap-1.5">
      {items.map((item, index) => (
        // Rows have no identity of their own beyond their place in the list.
        <div key={index} className="flex items-center gap-2">
          <input
            type="text"
            value={typed.shown(index, item)}
            placeholder={placeholder}
            aria-label={label ? `${label} ${index + 1}` : undefined}
            onChange={(event) => {
              const text = event.target.value;
              typed.type(index, text);
              onChange(items.map((old, i) => (i === index ? text : old)));
            }}
            onBlur={typed.drop}
            onKeyDown={onKeyDown(index)}
            className="flex-1 rounded-md px-2 py-1.5 text-base outline-none focus:ring-1 focus:ring-ring"
            style={{ border: '1px solid var(--color-border)', background: 'var(--color-bg)', color: 'var(--color-text)' }}
          />
          <button
            type="button"
            title="Remove"
            className="text-sm"
            style={{ color: 'var(--color-text-muted)' }}
            onClick={() => remove(index)}
          >
            ×
          </button>
        </div>
      ))}
      <button
        type="button"
        onClick={append}
        className="self-start text-left text-sm"
        style={{ color: 'var(--color-primary)' }}
      >
        + {addLabel}
      </button>
    </div>
  );
}
