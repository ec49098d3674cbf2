import { useEffect, useRef, useState, type KeyboardEvent } from 'react';

export interface TagInputProps {
  tags: string[];
  suggestions: string[];
  onChange: (tags: string[]) => void;
  // Ties the text field to an outside label.
  id?: string;
}

export function TagInput({ tags, suggestions, onChange, id }: TagInputProps) {
  const [text, setText] = useState('');
  const [open, setOpen] = useState(false);
  const boxRef = useRef<HTMLDivElement>(null);
  const fieldRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const onMouseDown = (event: MouseEvent) => {
      if (!boxRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onMouseDown);
    return () => document.removeEventListener('mousedown', onMouseDown);
  }, []);

  const needle = text.toLowerCase();
  const offered = suggestions.filter((s) => s.toLowerCase().includes(needle) && !tags.includes(s));

  const add = (raw: string) => {
    const tag = raw.trim().toLowerCase();
    if (tag !== '' && !tags.includes(tag)) onChange([...tags, tag]);
    setText('');
    setOpen(false);
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter' || event.key === ',') {
      event.preventDefault();
      if (text.trim() !== '') add(text);
    } else if (event.key === 'Backspace' && text === '' && tags.length > 0) {
      onChange(tags.slice(0, -1));
    } else if (event.key === 'Escape') {
      setOpen(false);
    }
  };

  return (
    <div ref={boxRef} className="relative">
      <div
        className="flex cursor-text flex-wrap items-center gap-1.5 rounded-md p-1.5"
        style={{ minHeight: 36, border: '1px solid var(--color-border)', background: 'var(--color-bg)' }}
        onClick={() => fieldRef.current?.focus()}
      >
        {tags.map((tag, index) => (
          <span
            key={`${index}:${tag}`}
            className="flex items-center gap-1 rounded-md px-2 py-0.5 text-sm"
            style={{ color: 'var(--color-text)', background: 'var(--color-surface-alt)' }}
          >
            {tag}
            <button
              type="button"
              aria-label={`Remove ${tag}`}
              style={{ color: 'var(--color-text-muted)' }}
              onClick={(event) => {
                event.stopPropagation();
                onChange(tags.filter((_, i) => i !== index));
              }}
            >
              ×
            </button>
          </span>
        ))}
        <input
          ref={fieldRef}
          id={id}
          type="text"
          value={text}
          placeholder={tags.length === 0 ? 'Add tags…' : undefined}
          onChange={(event) => {
            setText(event.target.value);
            setOpen(true);
          }}
          onFocus={() => setOpen(true)}
          onKeyDown={onKeyDown}
          className="flex-1 bg-transparent text-sm outline-none"
          style={{ minWidth: 64, color: 'var(--color-text)' }}
        />
      </div>
      {open && offered.length > 0 && (
        <div
          role="listbox"
          aria-label="Tag suggestions"
          className="absolute left-0 right-0 z-10 mt-1 overflow-hidden rounded-md shadow-md"
          style={{ border: '1px solid var(--color-border)', background: 'var(--color-surface)' }}
        >
          {offered.map((suggestion) => (
            <button
              key={suggestion}
              type="button"
              role="option"
              aria-selected={false}
              className="block w-full px-3 py-1.5 text-left text-sm hover:opacity-80"
              style={{ color: 'var(--color-text)' }}
              // On press, so the field keeps the focus.
              onMouseDown={(event) => {
                event.preventDefault();
                add(suggestion);
              }}
            >
              {suggestion}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
