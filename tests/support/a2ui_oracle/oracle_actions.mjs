// Presses buttons with the reference implementation (@a2ui/web_core) for the agent card
// tests: reads {"messages": [...], "steps": [{"edit": {surfaceId, path, value}} |
// {"press": {surfaceId, componentId, basePath}}], "ours": [client message]} from the file
// named by the first argument. Messages are processed with the basic catalog's components
// and functions; an edit writes the data model as an input component does; a press runs the
// Button's bound action as a renderer does. Writes {"actions": [client message | null for
// each press], "oursValid": [whether each of "ours" is a valid v0.9 client message]}.
//
//   node oracle_actions.mjs presses.json
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.env.LARKBAY_NPM_PREFIX || join(homedir(), '.cache', 'larkbay-npm');
const req = createRequire(join(prefix, 'node_modules', 'resolve.js'));
const core = await import(pathToFileURL(req.resolve('@a2ui/web_core/v0_9')).href);
const basic = await import(pathToFileURL(req.resolve('@a2ui/web_core/v0_9/basic_catalog')).href);

const schemaDir = new URL('./schemas/', import.meta.url);
const basicCatalogId = JSON.parse(readFileSync(new URL('basic_catalog.json', schemaDir), 'utf8')).$id;
const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));

// The reference logs refused actions on the console; its standard output is ours.
console.error = () => {};
const emitted = [];
const catalog = new core.Catalog(basicCatalogId, basic.BASIC_COMPONENTS, basic.BASIC_FUNCTIONS);
const processor = new core.MessageProcessor([catalog], (action) => emitted.push(action));
processor.processMessages(input.messages);

const actions = [];
for (const step of input.steps) {
  if (step.edit) {
    const surface = processor.model.surfacesMap.get(step.edit.surfaceId);
    surface.dataModel.set(step.edit.path, step.edit.value);
    continue;
  }
  const { surfaceId, componentId, basePath } = step.press;
  const surface = processor.model.surfacesMap.get(surfaceId);
  const context = new core.ComponentContext(surface, componentId, basePath || '/');
  const binder = new core.GenericBinder(context, basic.ButtonApi.schema);
  emitted.length = 0;
  await binder.currentProps.action();
  // What goes over the wire: JSON, where an undefined value leaves its key out.
  actions.push(emitted.length ? JSON.parse(JSON.stringify({ version: 'v0.9', action: emitted[0] })) : null);
}
const oursValid = (input.ours || []).map((m) => core.A2uiClientMessageSchema.safeParse(m).success);
process.stdout.write(JSON.stringify({ actions, oursValid }));
