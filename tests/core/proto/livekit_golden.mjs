// The LiveKit golden cases through @livekit/protocol, the encoder the SDK itself uses.
//
//   node livekit_golden.mjs encode cases.json           -> {"name": "hex", ...}
//   node livekit_golden.mjs check cases.json bytes.json -> {"name": "ok" | what it decoded}
import { readFileSync } from 'node:fs';
import { peerRequire } from '../../support/livekit/peers.mjs';

const protocol = peerRequire('@livekit/protocol');
const [mode, casesFile, bytesFile] = process.argv.slice(2);
const cases = JSON.parse(readFileSync(casesFile, 'utf8'));
const typeOf = (c) => protocol[c.type.replace(/^livekit\./, '')];
const out = {};
if (mode === 'encode') {
  for (const c of cases) out[c.name] = Buffer.from(typeOf(c).fromJson(c.json).toBinary()).toString('hex');
} else if (mode === 'check') {
  const bytes = JSON.parse(readFileSync(bytesFile, 'utf8'));
  for (const c of cases) {
    const type = typeOf(c);
    const decoded = type.fromBinary(Buffer.from(bytes[c.name] ?? '', 'hex'));
    out[c.name] = decoded.equals(type.fromJson(c.json)) ? 'ok' : decoded.toJsonString();
  }
} else {
  throw new Error(`unknown mode ${mode}`);
}
process.stdout.write(JSON.stringify(out));
