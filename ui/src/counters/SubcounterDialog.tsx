import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import type { Subcounter } from '../api/types';
import { Button } from '../kit/Button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '../kit/Dialog';
import { Input } from '../kit/Input';
import { Label } from '../kit/Label';
import { sameColor, shownColor } from '../kit/shownColor';
import { useConfirmGuard } from '../kit/useConfirmGuard';
import { useCounterStore, type SubcounterPatch } from './counterStore';
import { parseRow } from './parseRow';
import { subcounterColors } from './subcounterColors';

export interface SubcounterDialogProps {
  projectId: string;
  open: boolean;
  // The sub-counter to edit, or null to create one.
  subcounter: Subcounter | null;
  onClose: () => void;
}

interface Form {
  label: string;
  // As stored until a swatch is pressed: a colour the user leaves alone is saved as it was.
  color: string | null;
  linked: boolean;
  repeatFrom: string;
  repeatTo: string;
  archived: boolean;
  showRepeat: boolean;
}

function formFor(subcounter: Subcounter | null): Form {
  if (subcounter === null) {
    return { label: '', color: null, linked: false, repeatFrom: '', repeatTo: '', archived: false, showRepeat: false };
  }
  return {
    label: subcounter.label,
    color: subcounter.color,
    linked: subcounter.is_linked,
    repeatFrom: subcounter.repeat_start === null ? '' : String(subcounter.repeat_start),
    repeatTo: subcounter.repeat_end === null ? '' : String(subcounter.repeat_end),
    archived: subcounter.is_archived,
    showRepeat: subcounter.show_repeat_info,
  };
}

const repeatValue = (text: string) => (text === '' ? null : parseRow(text));

function fieldsOf(form: Form): SubcounterPatch {
  return {
    label: form.label.trim(),
    color: form.color,
    is_linked: form.linked,
    repeat_start: repeatValue(form.repeatFrom),
    repeat_end: repeatValue(form.repeatTo),
    is_archived: form.archived,
    show_repeat_info: form.showRepeat,
  };
}

// The fields the knitter changed in this opening. Only these are sent, on top of the latest answer:
// the form opened on the card as it stood, which may not yet hold a save still on its way.
function changedFields(opened: Form, now: Form): SubcounterPatch {
  const before: SubcounterPatch = fieldsOf(opened);
  const after = Object.entries(fieldsOf(now)) as [keyof SubcounterPatch, unknown][];
  return Object.fromEntries(after.filter(([key, value]) => before[key] !== value));
}

interface CheckRowProps {
  id: string;
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
}

function CheckRow({ id, label, checked, onChange }: CheckRowProps) {
  return (
    <div className="flex items-center gap-3">
      <input
        id={id}
        type="checkbox"
        className="h-4 w-4"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
      />
      <label htmlFor={id} className="cursor-pointer text-sm">
        {label}
      </label>
    </div>
  );
}

// Creates a sub-counter, or edits, archives and deletes one. Stays mounted while closed; each
// opening starts again from the given record (or the defaults) on the form.
export function SubcounterDialog({ projectId, open, subcounter, onClose }: SubcounterDialogProps) {
  const [form, setForm] = useState<Form>(() => formFor(subcounter));
  const [error, setError] = useState<string | null>(null);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const armed = useConfirmGuard(confirmingDelete);
  const labelRef = useRef<HTMLInputElement>(null);

  // Reset while rendering, so an opened dialog never shows the previous opening's values.
  const [openedFor, setOpenedFor] = useState<{ open: boolean; subcounter: Subcounter | null }>({ open: false, subcounter: null });
  // Each opening is a form of its own: a save or delete still under way from an earlier opening
  // neither holds this one back nor closes it or shows its failure here.
  const [opening, setOpening] = useState(0);
  const [savingIn, setSavingIn] = useState<number | null>(null);
  const saving = savingIn === opening;
  // The opening on screen; null while closed.
  const shownOpening = useRef<number | null>(null);
  useLayoutEffect(() => {
    shownOpening.current = open ? opening : null;
  }, [open, opening]);
  // Runs a save or delete for this opening; its outcome reaches only this opening. Once that
  // opening has closed, a failure goes to the console like the other background counter failures.
  const runForOpening = async (work: () => Promise<unknown>) => {
    const mine = opening;
    setSavingIn(mine);
    try {
      await work();
      if (shownOpening.current === mine) onClose();
    } catch (reason) {
      if (shownOpening.current === mine) setError(String(reason));
      else console.error('[counters]', String(reason));
    } finally {
      setSavingIn((busy) => (busy === mine ? null : busy));
    }
  };
  if (openedFor.open !== open || (open && openedFor.subcounter !== subcounter)) {
    setOpenedFor({ open, subcounter });
    if (open) {
      setOpening((n) => n + 1);
      setForm(formFor(subcounter));
      setError(null);
      setConfirmingDelete(false);
    }
  }

  const editing = subcounter !== null;
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const trimmed = form.label.trim();
  const noColor = shownColor(form.color) === null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (trimmed === '') return;
    setError(null);
    const changed = changedFields(formFor(subcounter), form);
    // A new one's label goes with the add itself.
    if (subcounter === null) delete changed.label;
    const { updateSubcounter, addSubcounter } = useCounterStore.getState();
    await runForOpening(() =>
      subcounter !== null
        ? updateSubcounter(projectId, subcounter.id, changed)
        : addSubcounter(projectId, trimmed, changed),
    );
  };

  const runDelete = async () => {
    if (subcounter === null) return;
    setConfirmingDelete(false);
    const { id } = subcounter;
    await runForOpening(() => useCounterStore.getState().deleteSubcounter(projectId, id));
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent
        aria-describedby={undefined}
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          labelRef.current?.focus();
        }}
      >
        <DialogHeader>
          <DialogTitle>{editing ? 'Edit subcounter' : 'Add subcounter'}</DialogTitle>
        </DialogHeader>
        {confirmingDelete ? (
          <div className="flex flex-col gap-4 pt-2">
            <p className="text-sm" style={{ color: 'var(--color-text)' }}>
              Delete <strong>&quot;{subcounter?.label}&quot;</strong>? This cannot be undone.
            </p>
            <div className="flex justify-end gap-2">
              <Button type="button" variant="outline" onClick={() => setConfirmingDelete(false)}>
                Cancel
              </Button>
              <Button type="button" variant="destructive" onClick={armed(() => void runDelete())}>
                Delete
              </Button>
            </div>
          </div>
        ) : (
          <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4 pt-2">
            <div className="flex flex-col gap-2">
              <Label htmlFor="sub-label">Label</Label>
              <Input
                ref={labelRef}
                id="sub-label"
                placeholder="e.g. Cable Repeat"
                value={form.label}
                onChange={(event) => set('label', event.target.value)}
              />
            </div>
            <div className="flex flex-col gap-2">
              <Label>Color</Label>
              <div className="flex flex-wrap gap-2">
                <button
                  type="button"
                  title="No color"
                  aria-label="No color"
                  aria-pressed={noColor}
                  onClick={() => set('color', null)}
                  className="flex h-7 w-7 items-center justify-center rounded-full text-sm leading-none transition-transform"
                  style={{
                    background: 'var(--color-surface)',
                    color: 'var(--color-text-muted)',
                    border: `2px solid ${noColor ? 'var(--color-text-muted)' : 'var(--color-border)'}`,
                    ...(noColor
                      ? { transform: 'scale(1.2)', outline: '3px solid var(--color-text-muted)', outlineOffset: 2 }
                      : {}),
                  }}
                >
                  ×
                </button>
                {subcounterColors.map((color) => (
                  <button
                    key={color}
                    type="button"
                    aria-label={color}
                    aria-pressed={sameColor(form.color, color)}
                    onClick={() => set('color', color)}
                    className="h-7 w-7 rounded-full transition-transform"
                    style={{
                      background: color,
                      ...(sameColor(form.color, color) ? { transform: 'scale(1.2)', outline: `3px solid ${color}`, outlineOffset: 2 } : {}),
                    }}
                  />
                ))}
              </div>
            </div>
            <CheckRow
              id="sub-linked"
              label="Link to main counter"
              checked={form.linked}
              onChange={(checked) => set('linked', checked)}
            />
            <div className="grid grid-cols-2 gap-3">
              <div className="flex flex-col gap-2">
                <Label htmlFor="sub-repeat-start">Repeat from</Label>
                <Input
                  id="sub-repeat-start"
                  type="number"
                  min={1}
                  placeholder="1"
                  value={form.repeatFrom}
                  onChange={(event) => set('repeatFrom', event.target.value)}
                />
              </div>
              <div className="flex flex-col gap-2">
                <Label htmlFor="sub-repeat-end">Repeat to</Label>
                <Input
                  id="sub-repeat-end"
                  type="number"
                  min={1}
                  placeholder="e.g. 6"
                  value={form.repeatTo}
                  onChange={(event) => {
                    const repeatTo = event.target.value;
                    setForm((f) => ({ ...f, repeatTo, showRepeat: repeatTo === '' ? false : f.showRepeat }));
                  }}
                />
              </div>
            </div>
            {form.repeatTo !== '' && (
              <CheckRow
                id="sub-show-repeat"
                label="Show repeat info on card"
                checked={form.showRepeat}
                onChange={(checked) => set('showRepeat', checked)}
              />
            )}
            {editing && (
              <CheckRow
                id="sub-archived"
                label="Archived"
                checked={form.archived}
                onChange={(checked) => set('archived', checked)}
              />
            )}
            {error !== null && (
              <p className="text-sm" style={{ color: 'var(--color-danger)' }}>
                {error}
              </p>
            )}
            <div className="flex items-center justify-between gap-2 pt-1">
              {editing ? (
                <Button
                  type="button"
                  variant="destructive"
                  size="sm"
                  disabled={saving}
                  onClick={() => setConfirmingDelete(true)}
                >
                  Delete
                </Button>
              ) : (
                <span />
              )}
              <div className="flex gap-2">
                <Button type="button" variant="outline" onClick={onClose}>
                  Cancel
                </Button>
                <Button type="submit" disabled={saving || trimmed === ''}>
                  {saving ? 'Saving…' : editing ? 'Save' : 'Add'}
                </Button>
              </div>
            </div>
          </form>
        )}
      </DialogContent>
    </Dialog>
  );
}
