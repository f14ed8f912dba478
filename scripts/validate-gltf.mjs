#!/usr/bin/env node
// Runs the glTF validator (the npm package "gltf-validator", installed by scripts/setup.sh) over
// bundles and glTF files: every file given, and every *.bundle, *.glb and *.gltf below each folder
// given. Prints one line per file with its error and warning counts, then each error; exits 1 when
// a file has an error, 2 when nothing was found to validate, 3 when the validator is not installed.
//
//   node scripts/validate-gltf.mjs [--modules DIR] PATH...
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
let modules = process.env.ARDENTIX_NODE_MODULES || path.join(here, '..', 'build', 'node', 'node_modules');
const paths = [];
for (let i = 0; i < args.length; ++i) {
  if (args[i] === '--modules') modules = args[++i];
  else paths.push(args[i]);
}

let validator;
try {
  validator = createRequire(path.join(path.resolve(modules), 'x.js'))('gltf-validator');
} catch (e) {
  console.error(`validate-gltf: the glTF validator is not installed in ${modules} (scripts/setup.sh installs it)`);
  process.exit(3);
}

const wanted = (f) => /\.(bundle|glb|gltf)$/i.test(f);
function collect(p, out) {
  const stat = fs.statSync(p, { throwIfNoEntry: false });
  if (!stat) {
    console.error(`validate-gltf: ${p}: no such file or folder`);
    process.exitCode = 1;
  } else if (stat.isDirectory()) {
    for (const entry of fs.readdirSync(p).sort()) {
      const full = path.join(p, entry);
      if (fs.statSync(full).isDirectory()) collect(full, out);
      else if (wanted(entry)) out.push(full);
    }
  } else {
    out.push(p);
  }
}
const files = [];
for (const p of paths) collect(p, files);
if (files.length === 0) {
  console.error('validate-gltf: no glTF files found in ' + paths.join(' '));
  process.exit(2);
}

let failed = 0;
for (const file of files) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        const target = path.resolve(path.dirname(file), decodeURIComponent(uri));
        fs.readFile(target, (err, data) => (err ? reject(err.toString()) : resolve(new Uint8Array(data))));
      }),
  });
  const { numErrors, numWarnings, messages } = report.issues;
  console.log(`${numErrors ? 'FAIL' : 'ok  '} ${file}: ${numErrors} error(s), ${numWarnings} warning(s)`);
  for (const m of messages) {
    if (m.severity === 0) console.log(`     ${m.code} ${m.pointer ?? ''}: ${m.message}`);
  }
  if (numErrors) ++failed;
}
console.log(`validated ${files.length} file(s), ${failed} with errors`);
process.exit(failed || process.exitCode ? 1 : 0);
