// Type-checks the client's declarations and every JavaScript snippet of the
// documentation with tsc --strict, the way the projects that use the client
// would compile them:
//   - a browser page: the DOM library, with and without Node's types;
//   - a Node.js program: no DOM library, with each major version of
//     @types/node the package supports (installed as types-node-NN);
// The snippets are read from the Markdown here, on every run, so that the
// documentation cannot drift from the declarations. A fence ```js (or ts)
// holds a browser snippet; ```js node a Node.js one. Each snippet is checked
// twice, as TypeScript (.mts) and as JavaScript with checkJs (.mjs), and must
// be a module of its own: imports and declarations included.
//
//   node test/types/check.mjs            from web/
import { mkdir, readFile, readdir, rm, symlink, writeFile } from 'node:fs/promises';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const webDir = resolve(here, '..', '..');
const repoDir = resolve(webDir, '..');
// Inside the package, so that 'fontloop-client' resolves to it by its own name.
const outDir = join(here, 'out');
const NODE_TYPES = ['18', '20', '22', '24', '26'];

const LANGUAGES = new Set(['js', 'javascript', 'ts', 'typescript']);

/** The ```js / ```ts fences of a Markdown text: { line, node, code }. */
export function extractSnippets(markdown) {
  const snippets = [];
  const lines = markdown.split('\n');
  for (let i = 0; i < lines.length; i++) {
    const open = /^(\s*)(`{3,}|~{3,})\s*([^\s`]*)\s*(.*)$/.exec(lines[i]);
    if (!open) continue;
    const [, indent, fence, language, rest] = open;
    const body = [];
    let j = i + 1;
    for (; j < lines.length; j++) {
      const line = lines[j];
      if (line.trimStart().startsWith(fence[0].repeat(fence.length)) && line.trim().replace(/[`~]/g, '') === '') break;
      body.push(line.startsWith(indent) ? line.slice(indent.length) : line);
    }
    if (LANGUAGES.has(language.toLowerCase())) {
      const words = rest.split(/\s+/).filter(Boolean);
      snippets.push({ line: i + 1, node: words.includes('node'), code: body.join('\n') });
    }
    i = j;
  }
  return snippets;
}

async function documents() {
  const docs = join(repoDir, 'docs');
  const names = (await readdir(docs).catch(() => [])).filter((name) => name.endsWith('.md')).sort();
  return [join(repoDir, 'README.md'), ...names.map((name) => join(docs, name)), join(webDir, 'README.md')];
}

function tsconfig({ dom, nodeTypes, files }) {
  return {
    compilerOptions: {
      strict: true,
      noEmit: true,
      target: 'ES2022',
      lib: dom ? ['ES2022', 'DOM', 'DOM.Iterable'] : ['ES2022'],
      module: 'NodeNext',
      moduleResolution: 'NodeNext',
      allowJs: true,
      checkJs: true,
      // Only the types named here, not whatever lies in node_modules/@types:
      // the chosen @types/node is the only "node" there is, also for the
      // references to it from its own dependencies.
      typeRoots: nodeTypes ? [`./types-${nodeTypes}`] : [],
      types: nodeTypes ? ['node'] : [],
      exactOptionalPropertyTypes: true,
      skipLibCheck: false,
    },
    files,
  };
}

async function main() {
  await rm(outDir, { recursive: true, force: true });
  await mkdir(outDir, { recursive: true });

  const browser = [];
  const node = [];
  let count = 0;
  for (const doc of await documents()) {
    let text;
    try {
      text = await readFile(doc, 'utf8');
    } catch {
      continue;
    }
    const base = relative(repoDir, doc).replace(/[^A-Za-z0-9]+/g, '-').replace(/-md$/, '');
    for (const snippet of extractSnippets(text)) {
      const stem = `${base}-line${snippet.line}`;
      // A snippet without an import or export is still checked as a module.
      const code = `${snippet.code}\nexport {};\n`;
      for (const extension of ['.mts', '.mjs']) {
        await writeFile(join(outDir, stem + extension), `// ${relative(repoDir, doc)}, line ${snippet.line}\n${code}`);
        (snippet.node ? node : browser).push(`./${stem}${extension}`);
      }
      count++;
    }
  }
  if (count === 0) throw new Error('no snippets found in the documentation');

  // Every export, imported by a module that uses no DOM type of its own.
  await writeFile(join(outDir, 'declarations.mts'), "import * as fontloop from 'fontloop-client';\nexport const all = fontloop;\n");
  const usage = relative(outDir, join(here, 'usage.ts'));

  const configs = [
    ['browser, DOM only', { dom: true, files: [...browser, usage, './declarations.mts'] }],
    ...NODE_TYPES.flatMap((v) => [
      [`Node.js, @types/node ${v}, no DOM`, { dom: false, nodeTypes: v, files: [...node, './declarations.mts'] }],
      [`browser and Node.js, DOM and @types/node ${v}`, { dom: true, nodeTypes: v, files: [...browser, ...node, './declarations.mts'] }],
    ]),
  ];
  for (const v of NODE_TYPES) {
    await mkdir(join(outDir, `types-${v}`));
    await symlink(join(webDir, 'node_modules', `types-node-${v}`), join(outDir, `types-${v}`, 'node'));
  }
  // One compiler for every setting, sharing the files they have in common
  // (the libraries, each @types/node), which makes the run several times
  // faster than a tsc process per setting.
  const ts = (await import('typescript')).default;
  const parsed = new Map();
  const host = (options) => {
    const base = ts.createCompilerHost(options);
    return {
      ...base,
      getSourceFile(fileName, languageVersion, onError, shouldCreate) {
        const key = `${fileName}\n${JSON.stringify(languageVersion)}`;
        if (!parsed.has(key)) parsed.set(key, base.getSourceFile(fileName, languageVersion, onError, shouldCreate));
        return parsed.get(key);
      },
    };
  };
  const formatHost = { getCanonicalFileName: (f) => f, getCurrentDirectory: () => outDir, getNewLine: () => '\n' };
  let failed = 0;
  for (const [i, [name, settings]] of configs.entries()) {
    const project = join(outDir, `tsconfig.${i}.json`);
    const json = tsconfig(settings);
    await writeFile(project, JSON.stringify(json, null, 2));
    const config = ts.parseJsonConfigFileContent(json, ts.sys, outDir, undefined, project);
    const program = ts.createProgram({ rootNames: config.fileNames, options: config.options, host: host(config.options) });
    const diagnostics = [...config.errors, ...ts.getPreEmitDiagnostics(program)];
    if (diagnostics.length === 0) {
      console.log(`ok ${name}`);
    } else {
      failed++;
      console.log(`FAILED ${name} (tsc -p ${relative(webDir, project)}):\n${ts.formatDiagnostics(diagnostics, formatHost)}`);
    }
  }
  console.log(`${count} snippets (${browser.length / 2} browser, ${node.length / 2} Node.js) in ${configs.length} settings`);
  if (failed) process.exit(1);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await main();
