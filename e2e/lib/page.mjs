// Reading and driving the page in the real window: texts, the shown one of the two arrangements'
// elements, named buttons and labelled fields, and the workspace chosen through the native dialog.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { By } from 'selenium-webdriver';
import { answerDialog, waitDialog } from './dialogs.mjs';
import { twoPagePdf } from './pdf.mjs';
import { geometry, waitFor } from './x11.mjs';

export const pageText = (app) => app.script('return document.body.innerText');

export async function waitText(app, text, ms = 10_000) {
  let last = '';
  try {
    await waitFor(`"${text}" on the page`, async () => (last = await pageText(app)).includes(text), ms);
  } catch (e) {
    throw new Error(`${e.message}; the page shows: ${JSON.stringify(last)}`);
  }
}

// Both arrangements of the project screen are built, one hidden: always take the shown element.
export function shown(app, locator, what, ms = 5_000) {
  return waitFor(what, async () => {
    for (const element of await app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
    return undefined;
  }, ms);
}

// The shown element's text, or undefined while none is shown: for what may or may not be there.
export async function shownText(app, locator) {
  for (const element of await app.driver.findElements(locator)) {
    if (await element.isDisplayed()) return element.getText();
  }
  return undefined;
}

export const button = (app, name) =>
  shown(app, By.xpath(`//button[normalize-space()='${name}' or @aria-label='${name}']`), `a shown button "${name}"`);

// The shown field that a label of this text names.
export const labelled = (app, text) =>
  shown(app, By.xpath(`//*[@id=//label[normalize-space()='${text}']/@for]`), `the shown field "${text}"`);

export async function openTab(app, label) {
  await (await shown(app, By.xpath(`//button[@role='tab' and normalize-space()='${label}']`), `the ${label} tab`)).click();
}

export async function chooseWorkspace(app, folder) {
  await (await button(app, 'Choose Workspace Folder')).click();
  await answerDialog(await waitDialog('folder'), app.wid, folder, { folder: true });
  await waitFor('the chosen workspace', async () => (await app.invoke('get_workspace_path', {})).ok === folder);
}

// Screen point of the centre of an element.
export async function screenPoint(app, element) {
  const rect = await app.script(
    'const r = arguments[0].getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 };',
    element,
  );
  const g = geometry(app.wid);
  return { x: Math.round(g.x + rect.x), y: Math.round(g.y + rect.y) };
}

// A new project showing a two-page PDF, imported through the native file dialog (so the pattern
// knows its page count), opened at its first page when the page next loads.
export async function projectWithTwoPagePdf(app, folder, title) {
  const made = await projectWithPdf(app, folder, title, twoPagePdf());
  if (made.pattern.page_count !== 2) throw new Error(`import answered ${JSON.stringify(made.pattern)}`);
  await openOnReload(app, made.project.id);
  return made;
}

// The shown page image, once drawn: its box in the page.
export function shownPageBox(app) {
  return app.script(`
    const image = [...document.querySelectorAll('img')].find((i) => i.offsetWidth > 0);
    if (!image || !image.complete || image.naturalWidth === 0) return null;
    const r = image.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height };`);
}

// A new project showing one PDF, imported through the native file dialog, at its first page. The
// workspace settings are left alone: open it with openOnReload.
export async function projectWithPdf(app, folder, title, pdf) {
  const project = (await app.invoke('create_project', { title })).ok;
  const pdfPath = join(folder, `${project.id}.pdf`);
  writeFileSync(pdfPath, pdf);
  const importing = app.invoke('import_pattern', { title: 'Chart' });
  await answerDialog(await waitDialog('open'), app.wid, pdfPath);
  const pattern = (await importing).ok;
  if (!pattern?.id) throw new Error(`import answered ${JSON.stringify(pattern)}`);
  const record = (await app.invoke('get_project', { projectId: project.id })).ok;
  const attached = { ...record, pattern_ids: [pattern.id], last_open_pattern_id: pattern.id, last_open_page: 0 };
  const saved = await app.invoke('update_project', { project: attached });
  if (!('ok' in saved)) throw new Error(`update_project answered ${JSON.stringify(saved)}`);
  return { project, pattern };
}

// The project the page opens when it next loads, counters above the tab body.
export async function openOnReload(app, projectId) {
  const saved = await app.invoke('update_workspace_settings', {
    settings: { theme: 'latte', last_open_project_id: projectId, portrait_counters_bottom: false },
  });
  if (!('ok' in saved)) throw new Error(`update_workspace_settings answered ${JSON.stringify(saved)}`);
}
