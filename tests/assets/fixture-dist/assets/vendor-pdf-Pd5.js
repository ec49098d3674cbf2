export const pdf="pdf";
