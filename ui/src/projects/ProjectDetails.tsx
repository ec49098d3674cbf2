import { useEffect, useId, useState, type ReactNode } from 'react';
import type { ProjectStatus } from '../api/types';
import { useConfirmGuard } from '../kit/useConfirmGuard';
import { useTypedText } from '../kit/useTypedText';
import { editedProject, useProjectStore, type EditedFields } from '../stores/projectStore';
import { ExportProjectButton } from './bundles/ExportProjectButton';
import { ListEditor } from './ListEditor';
import { TagInput } from './TagInput';

export const statusOptions: ReadonlyArray<{ value: ProjectStatus; label: string }> = [
  { value: 'active', label: 'Active' },
  { value: 'hibernating', label: 'Hibernating' },
  { value: 'complete', label: 'Complete' },
];

function Group({ label, htmlFor, children }: { label: string; htmlFor?: string; children: ReactNode }) {
  const labelStyle = { color: 'var(--color-text-muted)' };
  // A group with its own labelled field needs no group name of its own.
  return (
    <div role={htmlFor ? undefined : 'group'} aria-label={htmlFor ? undefined : label} className="flex flex-col gap-1.5">
      {htmlFor ? (
        <label htmlFor={htmlFor} className="text-sm font-medium" style={labelStyle}>
          {label}
        </label>
      ) : (
        <span className="text-sm font-medium" style={labelStyle}>
          {label}
        </span>
      )}
      {children}
    </div>
  );
}

// Edits the open project's own data. The record and its waiting save live in the project store,
// so every mounted editor shows the same values and a save carries every change made anywhere.
export function ProjectDetails() {
  const stored = useProjectStore((s) => s.project);
  const edits = useProjectStore((s) => s.edits);
  const project = editedProject({ project: stored, edits });
  const editProject = useProjectStore((s) => s.editProject);
  const settleTitle = useProjectStore((s) => s.settleTitle);
  const deleteProject = useProjectStore((s) => s.deleteProject);
  const loadTags = useProjectStore((s) => s.loadTags);
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  const armed = useConfirmGuard(confirmingDelete);
  const typed = useTypedText<'title'>();
  // Both arrangements mount an editor: each needs its own ids for its labels.
  const idBase = useId();
  const titleId = `${idBase}-project-title`;
  const tagsId = `${idBase}-project-tags`;
  const projectId = project?.id;

  useEffect(() => {
    if (projectId === undefined) return;
    let current = true;
    void loadTags().then((tags) => current && tags !== null && setSuggestions(tags));
    return () => {
      current = false;
    };
  }, [projectId, loadTags]);

  if (project === null) return null;

  const change = <K extends keyof EditedFields>(key: K, value: EditedFields[K]) =>
    editProject({ [key]: value } as Partial<EditedFields>);

  const changeTags = (tags: string[]) => {
    change('tags', tags);
    setSuggestions((was) => {
      const added = tags.filter((tag) => !was.includes(tag));
      return added.length === 0 ? was : [...was, ...added].sort();
    });
  };

  const inputStyle = {
    border: '1px solid var(--color-border)',
    background: 'var(--color-surface-alt)',
    color: 'var(--color-text)',
  };
  const buttonBase = 'rounded-md py-2 text-sm';

  return (
    <div className="flex min-h-full flex-col gap-4 overflow-y-auto p-4">
      <Group label="Project name" htmlFor={titleId}>
        <input
          id={titleId}
          type="text"
          value={typed.shown('title', project.title)}
          onChange={(event) => {
            typed.type('title', event.target.value);
            change('title', event.target.value);
          }}
          onBlur={() => {
            typed.drop();
            settleTitle();
          }}
          className="w-full rounded-md px-3 py-1.5 text-sm outline-none"
          style={inputStyle}
        />
      </Group>

      <Group label="Status">
        <div className="flex gap-2">
          {statusOptions.map((option) => {
            const chosen = project.status === option.value;
            return (
              <button
                key={option.value}
                type="button"
                aria-pressed={chosen}
                onClick={() => change('status', option.value)}
                className="flex-1 rounded-md py-1.5 text-sm"
                style={
                  chosen
                    ? { border: '1px solid var(--color-primary)', background: 'var(--color-primary)', color: 'var(--color-primary-fg)' }
                    : inputStyle
                }
              >
                {option.label}
              </button>
            );
          })}
        </div>
      </Group>

      <Group label="Yarn">
        <ListEditor
          items={project.yarn}
          onChange={(yarn) => change('yarn', yarn)}
          placeholder="e.g. Malabrigo Rios, Teal Feather"
          addLabel="Add yarn"
          label="Yarn"
        />
      </Group>

      <Group label="Needles / Hook">
        <ListEditor
          items={project.needles}
          onChange={(needles) => change('needles', needles)}
          placeholder="e.g. 4mm circular, 5.0mm crochet"
          addLabel="Add needle / hook"
          label="Needles / Hook"
        />
      </Group>

      <Group label="Tags" htmlFor={tagsId}>
        <TagInput id={tagsId} tags={project.tags} suggestions={suggestions} onChange={changeTags} />
        <p className="text-sm" style={{ color: 'var(--color-text-muted)' }}>
          Press Enter or comma to add · Backspace to remove last
        </p>
      </Group>

      <div className="flex items-center justify-between pt-1" style={{ borderTop: '1px solid var(--color-border)' }}>
        <span className="text-sm font-medium" style={{ color: 'var(--color-text-muted)' }}>
          Enable timer
        </span>
        <button
          type="button"
          role="switch"
          aria-checked={project.timer_enabled}
          aria-label={project.timer_enabled ? 'Disable timer' : 'Enable timer'}
          onClick={() => change('timer_enabled', !project.timer_enabled)}
          className="relative shrink-0 rounded-full transition-colors"
          style={{
            width: 36,
            height: 20,
            background: project.timer_enabled ? 'var(--color-primary)' : 'var(--color-border)',
          }}
        >
          <span
            className="absolute rounded-full shadow transition-all"
            style={{ width: 14, height: 14, top: 3, left: project.timer_enabled ? 18 : 2, background: '#fff' }}
          />
        </button>
      </div>

      <div className="pt-2" style={{ borderTop: '1px solid var(--color-border)' }}>
        <ExportProjectButton projectId={project.id} />
      </div>

      <div className="mt-auto pt-4" style={{ borderTop: '1px solid var(--color-border)' }}>
        {confirmingDelete ? (
          <div className="flex gap-2">
            <button
              type="button"
              onClick={armed(() => void deleteProject())}
              className={`flex-1 font-medium ${buttonBase}`}
              style={{ color: '#fff', background: 'var(--color-danger)' }}
            >
              Confirm delete
            </button>
            <button
              type="button"
              onClick={() => setConfirmingDelete(false)}
              className={`flex-1 ${buttonBase}`}
              style={{ color: 'var(--color-text)', background: 'var(--color-surface-alt)' }}
            >
              Cancel
            </button>
          </div>
        ) : (
          <button
            type="button"
            onClick={() => setConfirmingDelete(true)}
            className={`w-full ${buttonBase}`}
            style={{ color: 'var(--color-danger)', background: 'var(--color-surface-alt)' }}
          >
            Delete project
          </button>
        )}
      </div>
    </div>
  );
}
