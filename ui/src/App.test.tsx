import { render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { describe, expect, it } from 'vitest';
import { App } from './App';
import { installFakeBridge } from './shell/fakeBridge';

describe('App start-up', () => {
  it.each([
    ['a fresh start', null, 'Workspace: null'],
    ['a known folder', '/home/kit/Knitting', 'Workspace: /home/kit/Knitting'],
  ])('asks for the workspace once and shows the answer (%s)', async (_case, answer, shown) => {
    let release!: () => void;
    const bridge = installFakeBridge().on(
      'get_workspace_path',
      () => new Promise((resolve) => (release = () => resolve(answer))),
    );
    const { container } = render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    // Nothing is drawn until the answer arrives.
    expect(container).toBeEmptyDOMElement();
    release();
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(bridge.names()).toEqual(['get_workspace_path']);
  });
});
