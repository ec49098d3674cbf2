import { useState, type FormEvent } from 'react';
import { Button } from '../kit/Button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '../kit/Dialog';
import { Input } from '../kit/Input';
import { Label } from '../kit/Label';
import { useProjectStore } from '../stores/projectStore';

interface NewProjectDialogProps {
  open: boolean;
  onClose: () => void;
}

export function NewProjectDialog({ open, onClose }: NewProjectDialogProps) {
  const createProject = useProjectStore((s) => s.createProject);
  const [name, setName] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const title = name.trim();

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (title === '' || creating) return;
    setCreating(true);
    setError(null);
    try {
      await createProject(title);
      setName('');
      onClose();
    } catch (reason) {
      setError(String(reason));
    } finally {
      setCreating(false);
    }
  };

  return (
    <Dialog open={open} onOpenChange={(next) => !next && onClose()}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>New Project</DialogTitle>
        </DialogHeader>
        <form onSubmit={(event) => void submit(event)} className="mt-2 flex flex-col gap-4">
          <div className="flex flex-col gap-2">
            <Label htmlFor="proj-title">Project name</Label>
            <Input
              id="proj-title"
              autoFocus
              placeholder="e.g. Cabled Autumn Sweater"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          {error !== null && (
            <p className="text-sm" style={{ color: 'var(--color-danger)' }}>
              {error}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
            <Button type="submit" disabled={creating || title === ''}>
              {creating ? 'Creating…' : 'Create'}
            </Button>
          </div>
        </form>
      </DialogContent>
    </Dialog>
  );
}
