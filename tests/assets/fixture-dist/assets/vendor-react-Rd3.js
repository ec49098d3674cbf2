import{a}from"./vendor-canvas-Cv2.js";export const b=a+1;
