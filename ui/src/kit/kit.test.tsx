import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { createRef } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { Badge } from './Badge';
import { Button } from './Button';
import { ConfirmDialog } from './ConfirmDialog';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from './Dialog';
import { Input } from './Input';
import { Label } from './Label';
import { mergeClasses } from './mergeClasses';
import { passConfirmDelay } from '../testing/confirmDelay';

describe('mergeClasses', () => {
  it.each<[unknown[], string]>([
    [['px-3', false, 'px-8'], 'px-8'],
    [['h-9', 'w-full'], 'h-9 w-full'],
    [[null, undefined, false, ''], ''],
    [[['a', ['b']], { c: true, d: false }], 'a b c'],
    [['bg-primary text-sm', 'bg-muted'], 'text-sm bg-muted'],
    [['my-own', 'p-2', 'px-4'], 'my-own p-2 px-4'],
  ])('%j gives "%s"', (inputs, expected) => {
    expect(mergeClasses(...(inputs as Parameters<typeof mergeClasses>))).toBe(expected);
  });
});

describe('kit blocks', () => {
  it('a small Button takes the caller\'s height and text size but keeps its padding', () => {
    render(
      <Button size="sm" className="w-full text-xs h-7">
        Go
      </Button>,
    );
    const classes = screen.getByRole('button', { name: 'Go' }).className.split(' ');
    expect(classes).toEqual(expect.arrayContaining(['h-7', 'text-xs', 'w-full', 'px-3']));
    expect(classes).not.toContain('h-9');
    expect(classes).not.toContain('text-sm');
  });

  it.each([
    ['default', 'bg-primary', 'hover:bg-primary/90'],
    ['destructive', 'bg-destructive', 'hover:bg-destructive/90'],
    ['outline', 'border-input', 'hover:bg-accent'],
    ['secondary', 'bg-secondary', 'hover:bg-secondary/80'],
  ] as const)('a %s Button paints %s and %s', (variant, rest, hover) => {
    render(<Button variant={variant}>x</Button>);
    expect(screen.getByRole('button')).toHaveClass(rest, hover, 'h-10', 'rounded-md');
  });

  it('a disabled Button ignores clicks', async () => {
    const onClick = vi.fn();
    render(
      <Button disabled onClick={onClick}>
        No
      </Button>,
    );
    await userEvent.setup({ pointerEventsCheck: 0 }).click(screen.getByRole('button'));
    expect(onClick).not.toHaveBeenCalled();
    expect(screen.getByRole('button')).toHaveClass('disabled:opacity-50', 'disabled:pointer-events-none');
  });

  it('asChild hands the look to the child element', () => {
    render(
      <Button asChild variant="outline">
        <a href="#x">Link</a>
      </Button>,
    );
    const link = screen.getByRole('link', { name: 'Link' });
    expect(link).toHaveClass('border-input');
    expect(screen.queryByRole('button')).toBeNull();
  });

  it('an outline Badge takes the caller\'s text colour over its own', () => {
    render(
      <Badge variant="outline" className="text-success">
        Active
      </Badge>,
    );
    const badge = screen.getByText('Active');
    expect(badge).toHaveClass('text-success', 'rounded-full', 'border-border');
    expect(badge).not.toHaveClass('text-foreground');
  });

  it('Input and Label forward references and tie together', () => {
    const input = createRef<HTMLInputElement>();
    const label = createRef<HTMLLabelElement>();
    render(
      <>
        <Label ref={label} htmlFor="f">
          Name
        </Label>
        <Input ref={input} id="f" />
      </>,
    );
    expect(screen.getByLabelText('Name')).toBe(input.current);
    expect(label.current?.tagName).toBe('LABEL');
    expect(Button.displayName).toBe('Button');
    expect(Input.displayName).toBe('Input');
    expect(Label.displayName).toBe('Label');
  });
});

describe('kit dialog', () => {
  it.each([
    ['Escape', async (user: ReturnType<typeof userEvent.setup>) => user.keyboard('{Escape}')],
    ['the close button', async (user: ReturnType<typeof userEvent.setup>) => user.click(screen.getByRole('button', { name: 'Close' }))],
    ['a press on the overlay', async (user: ReturnType<typeof userEvent.setup>) => user.click(document.querySelector('.bg-\\[\\#000c\\]')!)],
  ])('%s asks once to close, never to open', async (_case, act) => {
    const onOpenChange = vi.fn();
    const user = userEvent.setup();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent aria-describedby={undefined}>
          <DialogHeader>
            <DialogTitle>Delete pattern</DialogTitle>
          </DialogHeader>
        </DialogContent>
      </Dialog>,
    );
    expect(screen.getByRole('dialog', { name: 'Delete pattern' })).toBeInTheDocument();
    await act(user);
    expect(onOpenChange.mock.calls).toEqual([[false]]);
  });
});

describe('ConfirmDialog', () => {
  const setup = (open: boolean, confirmLabel?: string) => {
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const view = render(
      <ConfirmDialog open={open} title="Delete note?" message="This cannot be undone." confirmLabel={confirmLabel} onConfirm={onConfirm} onCancel={onCancel} />,
    );
    return { onConfirm, onCancel, view, user: userEvent.setup() };
  };

  it('renders nothing while closed', () => {
    setup(false);
    expect(document.body).toHaveTextContent('');
    expect(document.body.children).toHaveLength(1);
  });

  it('routes each click to the right handler and ignores keys', async () => {
    const { onConfirm, onCancel, user } = setup(true);
    await user.click(screen.getByText('This cannot be undone.'));
    await user.keyboard('{Escape}');
    expect(onConfirm).not.toHaveBeenCalled();
    expect(onCancel).not.toHaveBeenCalled();
    expect(screen.getByRole('heading', { level: 2, name: 'Delete note?' })).toBeInTheDocument();

    // The press that opened the box (a double-click's second click) is not an answer.
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(onConfirm).not.toHaveBeenCalled();
    passConfirmDelay();
    await user.click(screen.getByRole('button', { name: 'Delete' }));
    expect(onConfirm).toHaveBeenCalledTimes(1);
    await user.click(screen.getByRole('button', { name: 'Cancel' }));
    await user.click(screen.getByRole('alertdialog').parentElement!);
    expect(onCancel).toHaveBeenCalledTimes(2);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });

  it('names its confirm button as told and sits above the kit dialogs', () => {
    setup(true, 'Remove');
    expect(screen.getByRole('button', { name: 'Remove' })).toHaveStyle({ color: '#fff' });
    expect(screen.getByRole('alertdialog').parentElement).toHaveStyle({ zIndex: '200' });
  });
});
