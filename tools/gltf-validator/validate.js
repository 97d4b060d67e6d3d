// Runs the Khronos glTF validator over every file named on the command line, in one process:
//   node tools/gltf-validator/validate.js FILE.glb FILE.gltf ...
// Prints one summary line per file and every error and warning below it. Exit status 0 when no
// file has an error or a warning, 1 when one has, 2 when a file cannot be read or validated.
'use strict';

const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const SEVERITY = ['error', 'warning', 'info', 'hint'];

async function validateFile(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    // Resources a .gltf references are read from its folder.
    externalResourceFunction: (uri) =>
      fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri)))
        .then((data) => new Uint8Array(data)),
  });
  const issues = report.issues;
  console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
              `${issues.numInfos} infos, ${issues.numHints} hints`);
  for (const m of issues.messages) {
    if (m.severity > 1) continue;
    console.log(`  ${SEVERITY[m.severity]} ${m.code} ${m.pointer || ''}: ${m.message}`);
  }
  return issues.numErrors === 0 && issues.numWarnings === 0;
}

async function main(files) {
  if (files.length === 0) {
    console.error(`usage: node validate.js FILE... (glTF validator ${validator.version()})`);
    return 2;
  }
  let status = 0;
  for (const file of files) {
    try {
      if (!(await validateFile(file))) status = Math.max(status, 1);
    } catch (e) {
      console.log(`${file}: cannot be validated: ${e}`);
      status = 2;
    }
  }
  return status;
}

main(process.argv.slice(2)).then((status) => { process.exitCode = status; });
