import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import autoprefixer from 'autoprefixer';
import postcss from 'postcss';
import tailwindcss from 'tailwindcss';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { useProjectStore } from '../stores/projectStore';
import { installFakeBridge } from '../shell/testing/fakeBridge';
import { resetPage } from '../testing/resetStores';
import { useWorkspaceStore } from '../stores/workspaceStore';
import { AppShell } from './AppShell';
import { PortraitTabBar } from './PortraitTabBar';

beforeEach(resetPage);

// The platform constants are fixed when the page script loads, so load the bar afresh under
// the user agent and bridge of each case.
async function loadTitleBar(userAgent: string | null) {
  vi.resetModules();
  if (userAgent !== null) {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue(userAgent);
  }
  return (await import('./TitleBar')).TitleBar;
}

describe('TitleBar', () => {
  it.each([
    ['a plain browser', false, 'Mozilla/5.0 (X11; Linux x86_64)'],
    ['Android', true, 'Mozilla/5.0 (Linux; Android 14) AppleWebKit'],
  ])('draws nothing in %s', async (_case, withBridge, userAgent) => {
    if (withBridge) installFakeBridge();
    const TitleBar = await loadTitleBar(userAgent);
    const { container } = render(<TitleBar />);
    expect(container).toBeEmptyDOMElement();
  });

  it('in the desktop window drives the window and marks only the title as drag region', async () => {
    const bridge = installFakeBridge()
      .answer('shell:window|minimize', null)
      .answer('shell:window|toggle_maximize', null)
      .answer('shell:window|close', null);
    const TitleBar = await loadTitleBar('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit');
    const user = userEvent.setup();
    render(<TitleBar />);
    const title = screen.getByText('Purlwick');
    expect(title).toHaveAttribute('data-shell-drag-region');
    expect(title.parentElement).toHaveAttribute('data-shell-drag-region');
    for (const label of ['Minimize', 'Maximize', 'Close']) {
      const button = screen.getByRole('button', { name: label });
      expect(button).toHaveAttribute('title', label);
      expect(button.closest('[data-shell-drag-region]')).toBeNull();
      await user.click(button);
    }
    expect(bridge.names()).toEqual(['shell:window|minimize', 'shell:window|toggle_maximize', 'shell:window|close']);
    // The label stays the same after maximizing.
    expect(screen.getByRole('button', { name: 'Maximize' })).toBeInTheDocument();
  });

  // The web view knows only -webkit-user-select (an inline user-select is dropped there), so
  // look at what the page's style pipeline makes of the bar's own markup.
  it('keeps its text unselectable in the web view', async () => {
    installFakeBridge();
    const TitleBar = await loadTitleBar('Mozilla/5.0 (X11; Linux x86_64) AppleWebKit');
    const { container } = render(<TitleBar />);
    const bar = container.firstElementChild as HTMLElement;
    const { css } = await postcss([tailwindcss({ content: [{ raw: bar.outerHTML, extension: 'html' }] }), autoprefixer()]).process(
      '@tailwind utilities;',
      { from: undefined },
    );
    const rules = [...css.matchAll(/\.([\w-]+) \{([^}]*)\}/g)].filter(([, name]) => bar.classList.contains(name));
    expect(rules.map(([, , body]) => body).join('')).toMatch(/-webkit-user-select: none;/);
  });

  it.each([
    ['Close', 'rgb(192, 57, 43)', 'rgb(255, 255, 255)'],
    ['Minimize', 'var(--color-surface-alt)', 'var(--color-text-muted)'],
  ])('hovering %s paints it, leaving restores it', async (label, background, colour) => {
    installFakeBridge();
    const TitleBar = await loadTitleBar('Mozilla/5.0 (X11; Linux x86_64)');
    const user = userEvent.setup();
    render(<TitleBar />);
    const button = screen.getByRole('button', { name: label });
    await user.hover(button);
    expect(button.style.background).toBe(background);
    expect(button.style.color).toBe(colour);
    await user.unhover(button);
    expect(button.style.background).toBe('transparent');
    expect(button.style.color).toBe('var(--color-text-muted)');
  });
});

describe('AppShell and the portrait tabs', () => {
  it.each([
    ['no project open', null, false, { tabs: 0, bottomSpacer: 0 }],
    ['a project, tabs at the bottom', 'p1', false, { tabs: 1, bottomSpacer: 0 }],
    ['a project, counters at the bottom', 'p1', true, { tabs: 0, bottomSpacer: 1 }],
  ])('with %s', (_case, projectId, countersBottom, expected) => {
    useProjectStore.setState({ activeProjectId: projectId });
    useWorkspaceStore.setState({ portraitCountersBottom: countersBottom });
    const { container } = render(
      <AppShell>
        <p>view</p>
      </AppShell>,
    );
    expect(screen.getByRole('main')).toHaveTextContent('view');
    expect(screen.queryAllByRole('navigation')).toHaveLength(expected.tabs);
    expect(container.querySelectorAll('.portrait\\:block')).toHaveLength(expected.bottomSpacer);
    expect(container.querySelectorAll('.landscape\\:block')).toHaveLength(1);
  });

  it('switches tabs, and opening or closing a project starts again on Pattern', async () => {
    const user = userEvent.setup();
    useProjectStore.setState({ activeProjectId: 'p1' });
    render(<PortraitTabBar borderTop />);
    const tabs = screen.getAllByRole('button').map((b) => b.textContent);
    expect(tabs).toEqual(['Pattern', 'Pattern Select', 'Details', 'Notes']);
    expect(screen.getByRole('button', { name: 'Pattern' })).toHaveStyle({ color: 'var(--color-primary)' });
    await user.click(screen.getByRole('button', { name: 'Notes' }));
    expect(useProjectStore.getState().activeTab).toBe('notes');
    expect(screen.getByRole('button', { name: 'Notes' })).toHaveAttribute('aria-current', 'page');
    act(() => useProjectStore.getState().setActiveProject(null));
    expect(useProjectStore.getState().activeTab).toBe('pattern');
  });
});
