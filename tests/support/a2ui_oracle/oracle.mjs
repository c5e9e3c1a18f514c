// Runs A2UI v0.9 messages through the reference implementation (@a2ui/web_core) for the
// agent card tests: reads a JSON array of messages from the file named by the first
// argument and writes, for each message, whether it is a valid v0.9 message and the data
// models of every surface after it was processed.
//
//   node oracle.mjs messages.json   ->   [{"valid":true,"models":{"s1":{...}}}, ...]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { homedir } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';

// The package lives in the project's one npm prefix (scripts/install-deps.sh), not here.
const prefix = process.env.LARKBAY_NPM_PREFIX || join(homedir(), '.cache', 'larkbay-npm');
const entry = createRequire(join(prefix, 'node_modules', 'resolve.js')).resolve('@a2ui/web_core/v0_9');
const { A2uiMessageSchema, Catalog, MessageProcessor } = await import(pathToFileURL(entry).href);

// The catalog id is the vendored basic catalog's own.
const schemaDir = new URL('./schemas/', import.meta.url);
const basicCatalogId = JSON.parse(readFileSync(new URL('basic_catalog.json', schemaDir), 'utf8')).$id;
const messages = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const processor = new MessageProcessor([new Catalog(basicCatalogId, [])]);
const out = [];
for (const message of messages) {
  const valid = A2uiMessageSchema.safeParse(message).success;
  let error = '';
  if (valid) {
    try {
      processor.processMessages([message]);
    } catch (e) {
      error = String(e && e.message ? e.message : e);
    }
  }
  const models = {};
  for (const [id, surface] of processor.model.surfacesMap) {
    models[id] = JSON.parse(JSON.stringify(surface.dataModel.get('/') ?? {}));
  }
  out.push({ valid, error, models });
}
process.stdout.write(JSON.stringify(out));
