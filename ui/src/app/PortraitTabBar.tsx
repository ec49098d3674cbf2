import { useProjectStore, type PortraitTab } from '../stores/projectStore';
import { panelsFor } from './projectPanels';

export const portraitTabs = panelsFor('portrait') as ReadonlyArray<{ id: PortraitTab; label: string }>;

interface PortraitTabBarProps {
  borderTop?: boolean;
  borderBottom?: boolean;
  safeAreaBottom?: boolean;
}

export function PortraitTabBar({ borderTop = false, borderBottom = false, safeAreaBottom = false }: PortraitTabBarProps) {
  const activeTab = useProjectStore((s) => s.activeTab);
  const setActiveTab = useProjectStore((s) => s.setActiveTab);
  return (
    <nav
      className="hidden shrink-0 portrait:flex"
      style={{
        background: 'var(--color-surface)',
        borderColor: 'var(--color-border)',
        borderTopWidth: borderTop ? 1 : 0,
        borderBottomWidth: borderBottom ? 1 : 0,
        borderStyle: 'solid',
        paddingBottom: safeAreaBottom ? 'env(safe-area-inset-bottom)' : undefined,
      }}
    >
      {portraitTabs.map((tab) => (
        <button
          key={tab.id}
          type="button"
          onClick={() => setActiveTab(tab.id)}
          aria-current={tab.id === activeTab ? 'page' : undefined}
          style={{
            flex: '1 1 0',
            padding: '12px 0',
            fontSize: 12,
            fontWeight: 500,
            color: tab.id === activeTab ? 'var(--color-primary)' : 'var(--color-text-muted)',
            touchAction: 'manipulation',
            WebkitTapHighlightColor: 'transparent',
          }}
        >
          {tab.label}
        </button>
      ))}
    </nav>
  );
}
