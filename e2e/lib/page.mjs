// Reading and driving the page in the real window: texts, the shown one of the two arrangements'
// elements, named buttons and labelled fields, and the workspace chosen through the native dialog.
import { By } from 'selenium-webdriver';
import { answerDialog, waitDialog } from './dialogs.mjs';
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
