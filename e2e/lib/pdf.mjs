// Small PDF files written by hand for the pattern tests and the real-window benchmarks.

// A two-page A5 PDF, each page a different block.
export function twoPagePdf() {
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 5 0 R >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 6 0 R >>',
  ];
  for (const draw of ['0.8 0.3 0.2 rg 40 300 340 250 re f', '0.2 0.4 0.8 rg 40 40 340 250 re f']) {
    objects.push(`<< /Length ${draw.length} >>\nstream\n${draw}\nendstream`);
  }
  return pdfOf(objects);
}

// Pattern-like PDFs for the benchmarks: A4 pages, each with a title naming its number, thirty
// lines of instructions and a 30 x 30 colour chart that differs from page to page.
export function patternPdf(pageCount) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', null, '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>'];
  const kids = [];
  for (let p = 0; p < pageCount; p++) {
    let draw = `BT /F1 20 Tf 50 780 Td (Seed stitch cowl, page ${p + 1}) Tj ET\n`;
    for (let line = 0; line < 30; line++) {
      draw += `BT /F1 9.5 Tf 50 ${750 - line * 13} Td (Row ${p * 30 + line + 1}: *k1, p1; rep from * to last st, k1. Turn and slip the first stitch.) Tj ET\n`;
    }
    for (let r = 0; r < 30; r++) {
      for (let c = 0; c < 30; c++) {
        const on = (r * 7 + c * 3 + p) % 5 < 2;
        draw += `${on ? '0.7 0.2 0.3' : '0.95 0.95 0.9'} rg ${100 + c * 13} ${40 + r * 10} 12 9 re f\n`;
      }
    }
    const contents = objects.length + 2;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ${contents} 0 R >>`);
    objects.push(`<< /Length ${draw.length} >>\nstream\n${draw}endstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pageCount} >>`;
  return pdfOf(objects);
}

// The file of these objects (object 1 the catalogue), with correct cross-references.
function pdfOf(objects) {
  let body = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((object, i) => {
    offsets.push(body.length);
    body += `${i + 1} 0 obj\n${object}\nendobj\n`;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) body += `${String(offset).padStart(10, '0')} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(body, 'latin1');
}

// One A5 page with a colourwork chart: a title, a grid of diamonds, and numbered rows.
export function chartPdf() {
  const cols = 16;
  const rows = 20;
  const cell = 18;
  const left = 50;
  const bottom = 60;
  let draw = 'BT /F1 20 Tf 50 540 Td (Yoke chart) Tj ET\n';
  for (let r = 0; r < rows; r++) {
    for (let c = 0; c < cols; c++) {
      const d = Math.abs((c % 8) - 3.5) + Math.abs((r % 8) - 3.5);
      const colour = d < 2.5 ? '0.77 0.32 0.24' : d < 3.5 ? '0.91 0.72 0.36' : '0.96 0.93 0.88';
      draw += `${colour} rg ${left + c * cell} ${bottom + r * cell} ${cell} ${cell} re f\n`;
    }
    draw += `0.3 0.27 0.24 rg BT /F1 9 Tf ${left + cols * cell + 6} ${bottom + r * cell + 5} Td (${r + 1}) Tj ET\n`;
  }
  draw += '0.45 0.4 0.35 RG 0.5 w\n';
  for (let c = 0; c <= cols; c++) draw += `${left + c * cell} ${bottom} m ${left + c * cell} ${bottom + rows * cell} l S\n`;
  for (let r = 0; r <= rows; r++) draw += `${left} ${bottom + r * cell} m ${left + cols * cell} ${bottom + r * cell} l S\n`;
  return pdfOf([
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 595] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    `<< /Length ${draw.trimEnd().length} >>\nstream\n${draw.trimEnd()}\nendstream`,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ]);
}
