// LiveKit tokens through livekit-server-sdk, the service side's own SDK.
//
//   node tokens.mjs verify KEY SECRET TOKEN  -> the token's claims as JSON (exit 1 when refused)
//   node tokens.mjs mint KEY SECRET JSON     -> a token; JSON is {identity, name, room, attributes,
//                                               ttl} (ttl in seconds, negative for an expired one)
import { webcrypto } from 'node:crypto';
import { peerRequire } from './peers.mjs';

// The SDK wants Web Crypto as a global, which Node has by default only from version 19.
globalThis.crypto ??= webcrypto;

const { AccessToken, TokenVerifier } = peerRequire('livekit-server-sdk');
const [mode, key, secret, arg] = process.argv.slice(2);
if (mode === 'verify') {
  try {
    const claims = await new TokenVerifier(key, secret).verify(arg);
    process.stdout.write(JSON.stringify(claims));
  } catch (e) {
    process.stderr.write(`refused: ${e.code ?? e.name}\n`);
    process.exit(1);
  }
} else if (mode === 'mint') {
  const spec = JSON.parse(arg);
  const token = new AccessToken(key, secret, {
    identity: spec.identity, name: spec.name, attributes: spec.attributes ?? {},
    ttl: spec.ttl ?? 600,
  });
  token.addGrant({ roomJoin: true, room: spec.room, canPublish: true, canSubscribe: true, canPublishData: true });
  process.stdout.write(await token.toJwt());
} else {
  throw new Error(`unknown mode ${mode}`);
}
