// Evaluates bound values and button actions with the reference implementation
// (@a2ui/web_core) for the agent card tests: reads {"model", "values": [{"value",
// "path"}], "actions": [{"action", "path"}]} from the file named by the first argument and
// writes {"values": [result | {"error": text}], "actions": [resolved action | {"error"}]}.
//
//   node oracle_values.mjs cases.json
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

const prefix = process.env.LARKBAY_NPM_PREFIX || join(homedir(), '.cache', 'larkbay-npm');
const req = createRequire(join(prefix, 'node_modules', 'resolve.js'));
const core = await import(pathToFileURL(req.resolve('@a2ui/web_core/v0_9')).href);
const basic = await import(pathToFileURL(req.resolve('@a2ui/web_core/v0_9/basic_catalog')).href);

const input = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const catalog = new core.Catalog('oracle', [], basic.BASIC_FUNCTIONS);
const model = new core.DataModel(input.model);
const surface = { dataModel: model, catalog: { invoker: catalog.invoker }, dispatchError: () => {} };
const attempt = (fn) => {
  try {
    const v = fn();
    return v === undefined ? null : v;
  } catch (e) {
    return { error: String(e && e.message ? e.message : e) };
  }
};
const values = input.values.map((c) =>
  attempt(() => new core.DataContext(surface, c.path).resolveDynamicValue(c.value)));
const actions = input.actions.map((c) =>
  attempt(() => new core.DataContext(surface, c.path).resolveAction(c.action)));
process.stdout.write(JSON.stringify({ values, actions }));
