import { useEffect, useRef, useState, type ReactNode } from 'react';
import { projectsApi } from '../api/commands';
import type { Project, ProjectStatus } from '../api/types';
import { ExportProjectButton } from './bundles/ExportProjectButton';
import { registerFlush } from '../shell/flush';
import { ListEditor } from './ListEditor';
import { TagInput } from './TagInput';

export const statusOptions: ReadonlyArray<{ value: ProjectStatus; label: string }> = [
  { value: 'active', label: 'Active' },
  { value: 'hibernating', label: 'Hibernating' },
  { value: 'complete', label: 'Complete' },
];

export const PROJECT_SAVE_DELAY_MS = 500;

export interface ProjectDetailsProps {
  project: Project;
  onProjectUpdate: (project: Project) => void;
  onDelete?: () => void;
}

type EditedFields = Pick<Project, 'title' | 'status' | 'yarn' | 'needles' | 'tags' | 'timer_enabled'>;

function editedFieldsOf(project: Project): EditedFields {
  const { title, status, yarn, needles, tags, timer_enabled } = project;
  return { title, status, yarn, needles, tags, timer_enabled };
}

interface PendingSave {
  timer: ReturnType<typeof setTimeout>;
  send: () => void;
  unregister: () => void;
}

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

export function ProjectDetails({ project, onProjectUpdate, onDelete }: ProjectDetailsProps) {
  const [fields, setFields] = useState<EditedFields>(() => editedFieldsOf(project));
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [confirmingDelete, setConfirmingDelete] = useState(false);
  // One pending save for this editor; it outlives the editor so that leaving the tab loses nothing.
  const pending = useRef<PendingSave | null>(null);

  const [loadedId, setLoadedId] = useState(project.id);
  if (loadedId !== project.id) {
    // Another project: start from its record. A save still pending for the previous one is left
    // to fire, so a change made for it is not cancelled by the first change made here.
    setLoadedId(project.id);
    setFields(editedFieldsOf(project));
    pending.current = null;
  }

  useEffect(() => {
    projectsApi.listAllTags().then(setSuggestions, (reason: unknown) => console.error('Failed to load tags:', reason));
  }, [project.id]);

  const scheduleProjectSave = (changes: Partial<EditedFields>) => {
    const earlier = pending.current;
    if (earlier) {
      clearTimeout(earlier.timer);
      earlier.unregister();
    }
    // A blank title is never sent: the one last saved stands in for it.
    const title = fields.title.trim() === '' ? project.title : fields.title.trim();
    const record: Project = { ...project, ...fields, title, ...changes };
    const save: PendingSave = {
      timer: setTimeout(() => save.send(), PROJECT_SAVE_DELAY_MS),
      send: () => {
        clearTimeout(save.timer);
        save.unregister();
        if (pending.current === save) pending.current = null;
        return projectsApi.update(record).then(
          () => onProjectUpdate(record),
          (reason: unknown) => console.error('Failed to save project:', reason),
        );
      },
      // Closing the window sends the change at once instead of dropping it.
      unregister: registerFlush(() => save.send()),
    };
    pending.current = save;
  };

  const change = <K extends keyof EditedFields>(key: K, value: EditedFields[K]) => {
    setFields((was) => ({ ...was, [key]: value }));
    scheduleProjectSave({ [key]: value } as Partial<EditedFields>);
  };

  const changeTitle = (text: string) => {
    setFields((was) => ({ ...was, title: text }));
    if (text.trim() !== '') scheduleProjectSave({ title: text.trim() });
    // Emptied key by key: the waiting save holds part of the old name; it carries the last saved
    // name instead, which is what the field shows again on leaving it.
    else if (pending.current) scheduleProjectSave({ title: project.title });
  };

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
      <Group label="Project name" htmlFor="project-title">
        <input
          id="project-title"
          type="text"
          value={fields.title}
          onChange={(event) => changeTitle(event.target.value)}
          onBlur={() =>
            setFields((was) => ({ ...was, title: was.title.trim() === '' ? project.title : was.title.trim() }))
          }
          className="w-full rounded-md px-3 py-1.5 text-sm outline-none"
          style={inputStyle}
        />
      </Group>

      <Group label="Status">
        <div className="flex gap-2">
          {statusOptions.map((option) => {
            const chosen = fields.status === option.value;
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
          items={fields.yarn}
          onChange={(yarn) => change('yarn', yarn)}
          placeholder="e.g. Malabrigo Rios, Teal Feather"
          addLabel="Add yarn"
          label="Yarn"
        />
      </Group>

      <Group label="Needles / Hook">
        <ListEditor
          items={fields.needles}
          onChange={(needles) => change('needles', needles)}
          placeholder="e.g. 4mm circular, 5.0mm crochet"
          addLabel="Add needle / hook"
          label="Needles / Hook"
        />
      </Group>

      <Group label="Tags" htmlFor="project-tags">
        <TagInput id="project-tags" tags={fields.tags} suggestions={suggestions} onChange={changeTags} />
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
          aria-checked={fields.timer_enabled}
          aria-label={fields.timer_enabled ? 'Disable timer' : 'Enable timer'}
          onClick={() => change('timer_enabled', !fields.timer_enabled)}
          className="relative shrink-0 rounded-full transition-colors"
          style={{
            width: 36,
            height: 20,
            background: fields.timer_enabled ? 'var(--color-primary)' : 'var(--color-border)',
          }}
        >
          <span
            className="absolute rounded-full shadow transition-all"
            style={{ width: 14, height: 14, top: 3, left: fields.timer_enabled ? 18 : 2, background: '#fff' }}
          />
        </button>
      </div>

      <div className="pt-2" style={{ borderTop: '1px solid var(--color-border)' }}>
        <ExportProjectButton projectId={project.id} />
      </div>

      {onDelete && (
        <div className="mt-auto pt-4" style={{ borderTop: '1px solid var(--color-border)' }}>
          {confirmingDelete ? (
            <div className="flex gap-2">
              <button
                type="button"
                onClick={onDelete}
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
      )}
    </div>
  );
}
