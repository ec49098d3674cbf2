import{a}from"./vendor-canvas-Cv2.js";import{b}from"./vendor-react-Rd3.js";export const list=a+b;
