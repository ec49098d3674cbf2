import { fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { makeNote } from './testing/fakeNotes';
import { NotesList } from './NotesList';

function renderList(notes = [makeNote('n1', 'Gauge'), makeNote('n2', 'Yarn')], activeId: string | null = null) {
  const handlers = { onSelect: vi.fn(), onCreate: vi.fn(), onDelete: vi.fn(), onRename: vi.fn() };
  render(<NotesList notes={notes} activeId={activeId} {...handlers} />);
  return handlers;
}

const rows = () => screen.queryAllByRole('listitem');

describe('NotesList', () => {
  it('shows the notes in the given order, marks the active row, and selects with a click', async () => {
    const user = userEvent.setup();
    const h = renderList([makeNote('n2', 'Yarn'), makeNote('n1', 'Gauge')], 'n1');
    expect(rows().map((r) => r.textContent)).toEqual(['Yarn×', 'Gauge×']);
    expect(rows()[1]).toHaveAttribute('aria-current', 'true');
    expect(rows()[1]).toHaveStyle({ background: 'var(--color-surface-alt)' });
    expect(rows()[0]).not.toHaveAttribute('aria-current');
    await user.click(screen.getByText('Yarn'));
    expect(h.onSelect).toHaveBeenCalledWith('n2');
  });

  it.each([
    ['  Sleeve notes  ', 'Sleeve notes'],
    ['', 'Untitled'],
    ['   ', 'Untitled'],
  ])('creates from %j as %j and closes the field', async (typed, title) => {
    const user = userEvent.setup();
    const h = renderList([]);
    await user.click(screen.getByRole('button', { name: 'New note' }));
    const field = screen.getByPlaceholderText('Note title…');
    expect(field).toHaveFocus();
    await user.type(field, `${typed}{Enter}`);
    expect(h.onCreate).toHaveBeenCalledExactlyOnceWith(title);
    expect(screen.queryByPlaceholderText('Note title…')).toBeNull();
    await user.click(screen.getByRole('button', { name: 'New note' }));
    expect(screen.getByPlaceholderText('Note title…')).toHaveValue('');
  });

  it('hides "No notes yet" while the field is open; Escape closes it and keeps its text; blur leaves it open', async () => {
    const user = userEvent.setup();
    const h = renderList([]);
    expect(screen.getByText('No notes yet')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'New note' }));
    expect(screen.queryByText('No notes yet')).toBeNull();
    await user.type(screen.getByPlaceholderText('Note title…'), 'Draft');
    await user.click(document.body);
    expect(screen.getByPlaceholderText('Note title…')).toBeInTheDocument();
    await user.type(screen.getByPlaceholderText('Note title…'), '{Escape}');
    expect(screen.getByText('No notes yet')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'New note' }));
    expect(screen.getByPlaceholderText('Note title…')).toHaveValue('Draft');
    expect(h.onCreate).not.toHaveBeenCalled();
  });

  it('deletes with "×" without selecting the row', async () => {
    const user = userEvent.setup();
    const h = renderList();
    await user.click(within(rows()[1]!).getByRole('button', { name: 'Delete note' }));
    expect(h.onDelete).toHaveBeenCalledExactlyOnceWith('n2');
    expect(h.onSelect).not.toHaveBeenCalled();
  });

  it.each([
    ['Enter with a new title', '{Control>}a{/Control}Swatch{Enter}', [['n1', 'Swatch']]],
    ['Enter with the same title', '{Enter}', [['n1', 'Gauge']]],
    ['Enter with only blanks', '{Control>}a{/Control}  {Enter}', [['n1', 'Untitled']]],
    ['Escape', 'Other{Escape}', []],
  ])('renames in place: %s', async (_name, keys, calls) => {
    const user = userEvent.setup();
    const h = renderList();
    fireEvent.doubleClick(screen.getByText('Gauge'));
    const field = screen.getByDisplayValue('Gauge');
    expect(field).toHaveFocus();
    await user.click(field);
    await user.keyboard(keys);
    expect(h.onRename.mock.calls).toEqual(calls);
    expect(screen.queryByRole('textbox')).toBeNull();
    // Neither the double click nor clicks in the field reach the row.
    expect(h.onSelect).not.toHaveBeenCalled();
  });

  it('renames when the rename field loses the focus', async () => {
    const user = userEvent.setup();
    const h = renderList();
    fireEvent.doubleClick(screen.getByText('Yarn'));
    await user.keyboard(' weight');
    await user.click(screen.getByRole('button', { name: 'New note' }));
    expect(h.onRename).toHaveBeenCalledExactlyOnceWith('n2', 'Yarn weight');
  });
});
