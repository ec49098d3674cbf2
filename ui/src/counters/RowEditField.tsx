import { useEffect, useRef, useState, type KeyboardEvent, type RefObject } from 'react';
import { parseRow } from './parseRow';

export interface RowEdit {
  editing: boolean;
  text: string;
  setText: (text: string) => void;
  start: (row: number) => void;
  end: (commit: boolean) => void;
  inputRef: RefObject<HTMLInputElement>;
}

// Click-to-edit state for a row number; onCommit gets the parsed row when the edit is kept.
export function useRowEdit(onCommit: (row: number) => void): RowEdit {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const inputRef = useRef<HTMLInputElement>(null);
  // Enter closes the field, and the field's blur on removal must not commit a second time.
  const editingRef = useRef(false);

  useEffect(() => {
    if (!editing) return;
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [editing]);

  const start = (row: number) => {
    setText(String(row));
    editingRef.current = true;
    setEditing(true);
  };
  const end = (commit: boolean) => {
    if (!editingRef.current) return;
    editingRef.current = false;
    setEditing(false);
    if (!commit) return;
    const value = parseRow(text);
    if (value !== null) onCommit(value);
  };
  return { editing, text, setText, start, end, inputRef };
}

export interface RowEditFieldProps {
  edit: RowEdit;
  row: number;
  ariaLabel: string;
  inputClassName: string;
  spanClassName: string;
}

// The row number, or its text field while it is being edited.
export function RowEditField({ edit, row, ariaLabel, inputClassName, spanClassName }: RowEditFieldProps) {
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      edit.end(true);
    } else if (event.key === 'Escape') {
      edit.end(false);
    }
  };
  if (edit.editing) {
    return (
      <input
        ref={edit.inputRef}
        type="text"
        inputMode="numeric"
        pattern="[0-9]*"
        aria-label={ariaLabel}
        value={edit.text}
        onChange={(event) => edit.setText(event.target.value)}
        onKeyDown={onKey}
        onBlur={() => edit.end(true)}
        className={inputClassName}
        style={{ borderColor: 'var(--color-primary)', color: 'var(--color-text)' }}
      />
    );
  }
  return (
    <span onClick={() => edit.start(row)} className={spanClassName} style={{ color: 'var(--color-text)' }}>
      {row}
    </span>
  );
}
