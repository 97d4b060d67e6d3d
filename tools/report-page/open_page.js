// Opens a page in headless Chromium, as a reader would from the folder, and tells what it shows:
//   node tools/report-page/open_page.js CHROMIUM PAGE.html SCREENSHOT.png
// Prints one JSON object: the title, every <img> (its src and natural size once the page has
// loaded), the text shown as "no picture", the header's text, every URL the page asked for, and
// the viewport the screenshot was taken at. Exit status 0, or 2 with the reason on standard error
// when the browser cannot be started or the page not opened.
'use strict';

const path = require('path');
const { pathToFileURL } = require('url');
const { chromium } = require('playwright-core');

const VIEWPORT = { width: 1280, height: 900 };

async function main([executable, page, screenshot]) {
  if (!executable || !page || !screenshot) {
    console.error('usage: node open_page.js CHROMIUM PAGE.html SCREENSHOT.png');
    return 2;
  }
  const browser = await chromium.launch({ executablePath: executable, headless: true, timeout: 30000 });
  try {
    const context = await browser.newContext({ viewport: VIEWPORT, deviceScaleFactor: 1 });
    const tab = await context.newPage();
    const requests = [];
    tab.on('request', (request) => requests.push(request.url()));
    await tab.goto(pathToFileURL(path.resolve(page)).href, { waitUntil: 'load', timeout: 30000 });
    const shown = await tab.evaluate(() => ({
      title: document.title,
      images: [...document.images].map((img) => ({
        src: img.getAttribute('src'),
        complete: img.complete,
        naturalWidth: img.naturalWidth,
        naturalHeight: img.naturalHeight,
        width: img.getBoundingClientRect().width,
        height: img.getBoundingClientRect().height,
      })),
      placeholders: [...document.querySelectorAll('.no-picture')]
        .filter((box) => box.getBoundingClientRect().height > 0)
        .map((box) => box.innerText.trim()),
      scripts: document.scripts.length,
      header: document.querySelector('header') ? document.querySelector('header').innerText : '',
    }));
    await tab.screenshot({ path: screenshot });
    console.log(JSON.stringify({ ...shown, requests, viewport: VIEWPORT }));
    return 0;
  } finally {
    await browser.close();
  }
}

main(process.argv.slice(2)).then(
  (status) => { process.exitCode = status; },
  (e) => { console.error(`cannot open the page: ${e.message}`); process.exitCode = 2; });
