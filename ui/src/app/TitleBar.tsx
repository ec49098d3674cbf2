import { useState, type ReactNode } from 'react';
import { isDesktopShell } from '../platform';
import { DRAG_REGION_ATTRIBUTE } from '../shell/window';
import { getCurrentWindow } from '../shell/window';

const dragRegion = { [DRAG_REGION_ATTRIBUTE]: '' };

interface TitleBarButtonProps {
  onClick: () => void;
  label: string;
  isClose?: boolean;
  children: ReactNode;
}

export function TitleBarButton({ onClick, label, isClose = false, children }: TitleBarButtonProps) {
  const [hovered, setHovered] = useState(false);
  let background = 'transparent';
  if (hovered) background = isClose ? '#c0392b' : 'var(--color-surface-alt)';
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      onClick={onClick}
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      style={{
        width: 46,
        height: '100%',
        display: 'flex',
        alignItems: 'center',
        justifyContent: 'center',
        border: 'none',
        cursor: 'default',
        flexShrink: 0,
        transition: 'background 0.1s',
        background,
        color: hovered && isClose ? '#ffffff' : 'var(--color-text-muted)',
      }}
    >
      {children}
    </button>
  );
}

// The window has no decorations of its own, so the page draws the bar that moves it.
// The window calls are left uncaught: a refusal is listed by the error overlay.
export function TitleBar() {
  if (!isDesktopShell) return null;
  const appWindow = getCurrentWindow();
  return (
    // select-none rather than an inline user-select: WebKit only knows the prefixed property,
    // which the style sheet's rule carries.
    <div
      className="select-none"
      style={{
        height: 32,
        flexShrink: 0,
        display: 'flex',
        background: 'var(--color-bg)',
        borderBottom: '1px solid var(--color-border)',
      }}
    >
      <div
        {...dragRegion}
        style={{ flex: '1 1 0', minWidth: 0, display: 'flex', alignItems: 'center', padding: '0 12px' }}
      >
        <span
          {...dragRegion}
          style={{
            fontSize: 12,
            fontWeight: 500,
            color: 'var(--color-text-muted)',
            overflow: 'hidden',
            textOverflow: 'ellipsis',
            whiteSpace: 'nowrap',
          }}
        >
          Purlwick
        </span>
      </div>
      <TitleBarButton label="Minimize" onClick={() => void appWindow.minimize()}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <rect x="0" y="4.5" width="10" height="1" fill="currentColor" />
        </svg>
      </TitleBarButton>
      <TitleBarButton label="Maximize" onClick={() => void appWindow.toggleMaximize()}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <rect x="0.5" y="0.5" width="9" height="9" fill="none" stroke="currentColor" strokeWidth="1" />
        </svg>
      </TitleBarButton>
      <TitleBarButton label="Close" isClose onClick={() => void appWindow.close()}>
        <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true">
          <path d="M0 0 L10 10 M10 0 L0 10" stroke="currentColor" strokeWidth="1.3" strokeLinecap="round" />
        </svg>
      </TitleBarButton>
    </div>
  );
}
