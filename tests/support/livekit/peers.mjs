// Where the LiveKit test peers live: their own folder of the project's npm prefix
// (scripts/install-deps.sh runs `npm ci` there from tests/support's lockfile).
import { createRequire } from 'node:module';
import { homedir } from 'node:os';
import { join } from 'node:path';

export const peersDir = join(
  process.env.LARKBAY_NPM_PREFIX || join(homedir(), '.cache', 'larkbay-npm'), 'livekit');
export const peerRequire = createRequire(join(peersDir, 'node_modules', 'resolve.js'));
