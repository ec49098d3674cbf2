import{a}from"./vendor-canvas-Cv2.js";import"./vendor-react-Rd3.js";console.log("main",a);
