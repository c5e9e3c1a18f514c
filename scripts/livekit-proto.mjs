// Writes the LiveKit signalling protocol's .proto files into lib/core/proto/livekit/ from the
// message descriptors of the npm package @livekit/protocol (pinned by tests/support's lockfile,
// installed by scripts/install-deps.sh). Run it again after changing that pin:
//
//   node scripts/livekit-proto.mjs
//
// Only livekit_rtc.proto and the files it needs are written; the package's other services
// (egress, SIP, agents, ...) are not the client's.
import { mkdirSync, readFileSync, writeFileSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { peerRequire as require } from '../tests/support/livekit/peers.mjs';

// The package exports only its bundle; its per-file modules keep the file each type is from.
const packageDir = join(dirname(require.resolve('@livekit/protocol')), '..');
const { version } = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
// The ES module build: the one those modules load, whose enum registry they fill.
const runtimeDir = join(dirname(require.resolve('@bufbuild/protobuf')), '..');
const { proto3 } = await import(pathToFileURL(join(runtimeDir, 'esm', 'index.js')).href);

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const outDir = join(root, 'lib', 'core', 'proto', 'livekit');
const importBase = 'core/proto/livekit';
const FIRST = 'livekit_rtc';

const SCALARS = {
  1: 'double', 2: 'float', 3: 'int64', 4: 'uint64', 5: 'int32', 6: 'fixed64', 7: 'fixed32',
  8: 'bool', 9: 'string', 12: 'bytes', 13: 'uint32', 15: 'sfixed32', 16: 'sfixed64',
  17: 'sint32', 18: 'sint64',
};
const WELL_KNOWN = { 'google.protobuf.Timestamp': 'google/protobuf/timestamp.proto' };

async function loadFile(name) {
  const mod = await import(pathToFileURL(join(packageDir, 'src', 'gen', `${name}_pb.js`)).href);
  const types = [];
  for (const value of Object.values(mod)) {
    if (typeof value === 'function' && value.typeName && value.fields) {
      types.push({ kind: 'message', typeName: value.typeName, type: value });
    } else if (value && typeof value === 'object') {
      let enumType;
      try { enumType = proto3.getEnumType(value); } catch { continue; }
      types.push({ kind: 'enum', typeName: enumType.typeName, type: enumType });
    }
  }
  const source = readFileSync(join(packageDir, 'src', 'gen', `${name}_pb.js`), 'utf8');
  // The module namespace is alphabetical: keep the order of the original file instead.
  const at = (t) => source.indexOf(`"${t.typeName}"`);
  types.sort((a, b) => at(a) - at(b));
  const imports = [...source.matchAll(/from "\.\/([a-z_]+)_pb\.js"/g)].map((m) => m[1]);
  return { name, types, imports };
}

// livekit_rtc and every file it imports, directly or not.
const files = new Map();
const pending = [FIRST];
while (pending.length) {
  const name = pending.pop();
  if (files.has(name)) continue;
  const file = await loadFile(name);
  files.set(name, file);
  pending.push(...file.imports);
}

function typeRef(typeName, needs) {
  if (WELL_KNOWN[typeName]) needs.add(WELL_KNOWN[typeName]);
  return `.${typeName}`;
}

function fieldType(kind, T, needs) {
  if (kind === 'scalar') return SCALARS[T];
  if (kind === 'enum') return typeRef(T.typeName, needs);
  return typeRef(T.typeName, needs);
}

function fieldLine(f, needs) {
  let type;
  let label = '';
  if (f.kind === 'map') {
    type = `map<${SCALARS[f.K]}, ${fieldType(f.V.kind, f.V.T, needs)}>`;
  } else {
    type = fieldType(f.kind, f.T, needs);
    if (f.repeated) label = 'repeated ';
    else if (f.opt) label = 'optional ';
  }
  const options = [];
  // proto3 packs repeated numbers unless told otherwise.
  if (f.repeated && f.kind !== 'message' && f.T !== 9 && f.T !== 12 && f.packed === false) {
    options.push('packed = false');
  }
  const suffix = options.length ? ` [${options.join(', ')}]` : '';
  return `${label}${type} ${f.name} = ${f.no}${suffix};`;
}

function emitEnum(enumType, indent, lines) {
  const short = enumType.typeName.split('.').pop();
  lines.push(`${indent}enum ${short} {`);
  const numbers = new Set();
  let alias = false;
  for (const v of enumType.values) {
    if (numbers.has(v.no)) alias = true;
    numbers.add(v.no);
  }
  if (alias) lines.push(`${indent}  option allow_alias = true;`);
  for (const v of enumType.values) lines.push(`${indent}  ${v.name} = ${v.no};`);
  lines.push(`${indent}}`);
}

function emitMessage(node, indent, lines, needs) {
  const short = node.typeName.split('.').pop();
  lines.push(`${indent}message ${short} {`);
  const inner = `${indent}  `;
  const done = new Set();
  for (const f of node.type.fields.list()) {
    if (f.oneof) {
      if (done.has(f.oneof.name)) continue;
      done.add(f.oneof.name);
      lines.push(`${inner}oneof ${f.oneof.name} {`);
      for (const g of f.oneof.fields) lines.push(`${inner}  ${fieldLine(g, needs)}`);
      lines.push(`${inner}}`);
    } else {
      lines.push(`${inner}${fieldLine(f, needs)}`);
    }
  }
  for (const child of node.children) emitNode(child, inner, lines, needs);
  lines.push(`${indent}}`);
}

function emitNode(node, indent, lines, needs) {
  if (node.kind === 'enum') emitEnum(node.type, indent, lines);
  else emitMessage(node, indent, lines, needs);
}

const owner = new Map();
for (const file of files.values()) for (const t of file.types) owner.set(t.typeName, file.name);

mkdirSync(outDir, { recursive: true });
for (const file of files.values()) {
  const byName = new Map(file.types.map((t) => [t.typeName, { ...t, children: [] }]));
  const top = [];
  for (const node of byName.values()) {
    const parent = byName.get(node.typeName.slice(0, node.typeName.lastIndexOf('.')));
    if (parent && parent.kind === 'message') parent.children.push(node);
    else top.push(node);
  }
  const needs = new Set();
  const body = [];
  for (const node of top) {
    emitNode(node, '', body, needs);
    body.push('');
  }
  const imports = [...new Set([...needs, ...file.imports.map((n) => `${importBase}/${n}.proto`)])]
    .filter((i) => i !== `${importBase}/${file.name}.proto`)
    .sort();
  const header = [
    `// Generated by scripts/livekit-proto.mjs from @livekit/protocol ${version}; do not edit.`,
    '// Copyright LiveKit, Inc. Licensed under the Apache License, Version 2.0 (LICENSE here).',
    '',
    'syntax = "proto3";',
    '',
    'package livekit;',
    '',
    ...imports.map((i) => `import "${i}";`),
    ...(imports.length ? [''] : []),
  ];
  writeFileSync(join(outDir, `${file.name}.proto`), [...header, ...body].join('\n').trimEnd() + '\n');
  console.log(`wrote ${file.name}.proto (${file.types.length} types)`);
}
copyFileSync(join(packageDir, 'LICENSE'), join(outDir, 'LICENSE'));
